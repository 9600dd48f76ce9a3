/*
 * Runs real shell programs and checks both what the caller gets back and which processes remain.
 * The scripts write their process ids to files under relative names, so a test can follow a
 * process it holds no handle to. `id_in` waits for such a file, then `ends` or `is_reaped` polls
 * the system until the process has stopped or has left the process table. Cancelling, timing out
 * and destroying a handle are each judged by those traces.
 */
#include "async/child_process.h"
#include "async/spawn.h"
#include "platform/files.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::eventually;
using test::must;

/// The id that a script writes to `file`.
Task<ProcessId> id_in(Path file) {
    // The shell creates the file before `echo` fills it. Waiting for the newline keeps
    // `std::stoul` from throwing on an empty text or reading half a number.
    EXPECT_TRUE(co_await eventually([&] { return read_file(file).value_or("").ends_with('\n'); }));
    co_return std::stoul(must(read_file(file)));
}

// Fits grandchildren: once orphaned, they are reaped by whichever process adopts them, not by this
// one.
Task<bool> ends(ProcessId id) {
    return eventually([id] { return !process_exists(id); });
}

/// Unlike `ends`, not true of a zombie.
Task<bool> is_reaped(ProcessId id) {
    return eventually([id] { return !path_exists(fmt::format("/proc/{}", id)); });
}

// Takes its arguments by value, so the coroutine frame owns them when a spawned task starts after
// the caller's temporaries are gone.
Task<> run_and_forget(std::string line, ProcessOptions options = {}) {
    std::ignore = co_await run_in_system_shell(std::move(line), std::move(options));
}

ASYNC_TEST(RunProcess, GivesTheStatusAndBothOutputs) {
    const auto ended =
        must(co_await run_in_system_shell("echo a; echo b >&2; exit 2", {.time_limit = Duration::max()}));
    EXPECT_EQ(ended.status.code, 2);
    EXPECT_EQ(ended.output, "a\n");
    EXPECT_EQ(ended.error_output, "b\n");
    EXPECT_FALSE(ended.timed_out || ended.truncated());

    EXPECT_TRUE((co_await run_process({.program = "no-such-program"})).error().not_found());
}

ASYNC_TEST(RunProcess, DrainsBothPipesBeyondTheLimit) {
    // Three million bytes overfill a pipe, so the first `head` would block for good if reading
    // stopped at the limit. The second writes exactly 200,000, which fills the limit without
    // counting as truncated.
    const auto ended = must(co_await run_in_system_shell(
        "head -c 3000000 /dev/zero >&2 && head -c 200000 /dev/zero", {.output_limit = 200'000}));
    EXPECT_TRUE(ended.status.success());
    EXPECT_EQ(ended.output.size(), 200'000U);
    EXPECT_EQ(ended.error_output.size(), 200'000U);
    EXPECT_FALSE(ended.output_truncated);
    EXPECT_TRUE(ended.error_output_truncated);
}

ASYNC_TEST(RunProcess, TheTimeLimitEndsSilentAndEndlessPrograms) {
    // The third line closes both pipes first, so their end must not be taken for the end of the
    // program.
    for (const auto* line : {"yes", "sleep 1000", "exec >&- 2>&-; sleep 1000"}) {
        const auto output = must(co_await run_in_system_shell(line, {.time_limit = 50ms}));
        EXPECT_TRUE(output.timed_out) << line;
        EXPECT_FALSE(output.status.success());
    }
}

ASYNC_TEST(RunProcess, CancellingKillsTheTreeAndReapsTheChild) {
    // `wait` keeps the shell alive beside its background job. The grandchild's id is written
    // first, so both files are there once `child` is complete.
    auto task = spawn(run_and_forget("sleep 1000 & echo $! > grandchild; echo $$ > child; wait"));
    const auto child = co_await id_in("child");
    task.cancel();
    EXPECT_TRUE(co_await is_reaped(child));
    EXPECT_TRUE(co_await ends(co_await id_in("grandchild")));
}

ASYNC_TEST(RunProcess, AChildLeftRunningIsStillDrainedAndReaped) {
    const auto* line =
        "echo $$ > child; until [ -e go ]; do sleep 0.01; done; head -c 3000000 /dev/zero && touch done";
    const auto output = must(co_await run_in_system_shell(
        line, {.time_limit = 0ms, .when_abandoned = WhenAbandoned::LeaveRunning}));
    EXPECT_TRUE(output.timed_out);

    // Given only after the result is back, so the output comes when nobody awaits it. `done`
    // appears only if all of it was still read.
    must(write_file("go", ""));
    EXPECT_TRUE(co_await is_reaped(co_await id_in("child")));
    EXPECT_TRUE(is_file("done"));
}

ASYNC_TEST(RunProcess, ADescendantThatHoldsThePipesIsAwaitedAndCanBeKilled) {
    // Without `wait` the shell exits at once, but the sleeper has inherited its pipes and holds
    // them open, so the task is not ready.
    auto task = spawn(run_and_forget("sleep 1000 & echo $! > grandchild; echo $$ > child"));
    EXPECT_TRUE(co_await is_reaped(co_await id_in("child")));
    EXPECT_FALSE(task.ready());
    task.cancel();
    EXPECT_TRUE(co_await ends(co_await id_in("grandchild")));
}

ASYNC_TEST(ChildProcesses, CanBeWatchedKilledAndReplaced) {
    const ProcessOptions options{.program = "sh", .arguments = {"-c", "echo ready >&2; exec sleep 1000"}};
    auto child = must(co_await ChildProcess::start(options));
    const auto first = child.id();
    // The assignment lets go of the first child, which has to be killed and reaped although nobody
    // waited for it.
    child = must(co_await ChildProcess::start(options));
    EXPECT_TRUE(co_await is_reaped(first));

    EXPECT_TRUE(co_await eventually([&] { return child.output(OutputStream::Error) == "ready\n"; }));
    EXPECT_TRUE(child.running());
    child.kill_tree();
    EXPECT_EQ(must(co_await child.wait()).status.signal, 9);
    EXPECT_FALSE(child.running());
}

}  // namespace
}  // namespace orva
