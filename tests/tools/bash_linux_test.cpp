/*
 * Runs real shell lines through the bash tool and compares the text it gives back for success,
 * failure and cut output. The last test leaves two commands running, one by timeout and one by
 * cancelling, and uses marker files to see that they finish.
 */
#include "async/spawn.h"
#include "platform/environment.h"
#include "tests/support/sample_files.h"
#include "tests/tools/tool_call.h"
#include "tools/bash.h"

namespace orva {
namespace {

using namespace test;
using namespace testing;

Json command(std::string_view line, Json timeout = nullptr) {
    return {{"command", line}, {"timeout", timeout}};
}

TEST(BashTool, ReportsOutputAndOutcome) {
    set_env("INHERITED", "yes");
    const auto bash = make_bash_tool();
    // Octal 361 is the byte F1, which begins a UTF-8 sequence that never ends, so it comes back as
    // U+FFFD.
    EXPECT_EQ(output_of(*bash, command(R"sh(printf "$INHERITED \361")sh")), "yes \uFFFD");
    EXPECT_EQ(output_of(*bash, command("echo warning >&2", -1)), "warning\n");
    EXPECT_EQ(output_of(*bash, command("", UINT64_MAX)), "Command completed successfully (no output)");
    // The shell exits at once, but its background child still holds stdout, so the tool has to
    // read until the pipe closes.
    EXPECT_EQ(output_of(*bash, command("(sleep 0.1; echo late) &", INT64_MAX)), "late\n");
    EXPECT_EQ(error_of(*bash, command("echo b >&2; echo a; exit 2")), "a\n\nb\n");
    EXPECT_EQ(error_of(*bash, command("exit 3")), "Command failed with exit code: Some(3)");
    EXPECT_EQ(error_of(*bash, command("kill -9 $$")), "Command failed with exit code: None");
    EXPECT_EQ(error_of(*bash, {{"command", 1}}), "Missing required argument: command");

    // Comes last, since commands cannot be started with this PATH.
    set_env("PATH", "/absent");
    EXPECT_THAT(error_of(*bash, command("true")), StartsWith("Failed to execute command: "));
}

TEST(BashTool, KeepsOneMebibyteOfEachStream) {
    const auto output =
        output_of(*make_bash_tool(), command("yes e | head -c 3000000 >&2; yes o | head -c 3000000"));
    // Each "o\n" is 2 bytes, so 524,288 of them make 1,048,576. One mark covers both cut streams.
    EXPECT_TRUE(output == repeated("o\n", 524'288) + "\n" + repeated("e\n", 524'288) + "\n\n[truncated]");
}

ASYNC_TEST(BashTool, AnAbandonedCommandGoesOnAndCanStillPrint) {
    const auto script = [](std::string_view name) {
        // Waits up to 30 seconds (3000 times 0.01) for `go`. The `&&` makes `.done` appear only if
        // all the late output could be written.
        return fmt::format(": > {0}.started; for i in $(seq 3000); do [ -e go ] && break; sleep 0.01; done; "
                           "head -c 3000000 /dev/zero && : > {0}.done",
                           name);
    };
    const auto bash = make_bash_tool();
    const auto timed_out = co_await bash->execute(command(script("late"), 20), {});
    CO_ASSERT(!timed_out);
    EXPECT_EQ(timed_out.error(), "Command timed out after 20ms:\n" + script("late"));

    auto waiter = spawn([](Tool& tool, Json arguments) -> Task<> {
        std::ignore = co_await tool.execute(std::move(arguments), {});
    }(*bash, command(script("cancelled"))));
    // Cancelling before the shell has started would prove nothing about a running command.
    CO_ASSERT(co_await eventually([] { return path_exists("cancelled.started"); }));
    waiter.cancel();
    co_await waiter.join();

    put_files({{"go", ""}});
    EXPECT_TRUE(
        co_await eventually([] { return path_exists("late.done") && path_exists("cancelled.done"); }));
}

}  // namespace
}  // namespace orva
