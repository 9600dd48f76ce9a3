/*
 * Checks how child processes are started, observed and killed, mostly by running small tools and
 * comparing their output. The EveryStart tests run once with ends_with_us off and once with it on,
 * since both ways of starting must behave alike. States that a child reaches in its own time are
 * awaited with eventually().
 */
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "platform/confined_folder.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tests/platform/process_output.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::eventually;
using test::must;
using test::output_of;

/// A child that ends with us is started in another way.
class EveryStart : public testing::TestWithParam<bool> {
protected:
    Command with_start(Command command) const {
        command.ends_with_us = GetParam();
        return command;
    }
};

INSTANTIATE_TEST_SUITE_P(Processes, EveryStart, testing::Bool(),
                         [](const auto& start) { return start.param ? "EndingWithUs" : "Independent"; });

// printf repeats its format for each argument, so the brackets show where every argument begins
// and ends, including the empty one. An unexpanded $HOME shows that no shell came between.
TEST_P(EveryStart, GetTheirArgumentsFolderAndVariablesLiterally) {
    EXPECT_EQ(
        output_of(with_start({.program = "printf", .arguments = {"[%s]", "a b", "", "$HOME; \"ñ\"\n"}})),
        "[a b][][$HOME; \"ñ\"\n]");

    set_env("KEPT", "kept");
    set_env("CHANGED", "old");
    EXPECT_EQ(
        output_of(with_start(
            {.program = "printenv", .arguments = {"KEPT", "CHANGED"}, .environment = {{"CHANGED", "new"}}})),
        "kept\nnew\n");
    EXPECT_EQ(output_of(with_start({.program = "pwd", .directory = "/proc"})), "/proc\n");
}

TEST_P(EveryStart, StartInTheHeldFolderWhateverTookItsName) {
    must(create_folders("held"));
    // The folder is held open while its name passes to a new one. Only a start through the held
    // folder ends up in "moved"; going by the name would give the new "held".
    const ConfinedFolder held = must(ConfinedFolder::open(must(canonical_path("held"))));
    must(rename_without_replacing("held", "moved"));
    must(create_folders("held"));
    const std::string moved = to_utf8(must(canonical_path("moved")));
    EXPECT_EQ(output_of(with_start(
                  {.program = "pwd", .arguments = {"-P"}, .directory = "held", .held_directory = held})),
              moved + "\n");
}

TEST_P(EveryStart, AFailedStartIsAnError) {
    // The missing program is reported by start itself, not as the exit code of a child that was
    // already running.
    EXPECT_EQ(Process::start(with_start({.program = "no-such-program"})).error().text(),
              "No such file or directory (os error 2)");
    EXPECT_TRUE(Process::start(with_start({.program = "true", .directory = "missing"})).error().not_found());
    // The explicit length 3 keeps the NUL in the argument. Arguments reach a program as C strings,
    // so it would otherwise arrive cut to "a".
    EXPECT_EQ(
        Process::start(with_start({.program = "echo", .arguments = {std::string("a\0b", 3)}})).error().kind,
        IoError::Kind::InvalidInput);
}

TEST_P(EveryStart, InheritNoDescriptorAndNoIgnoredSignal) {
    prepare_process();
    // Opened without O_CLOEXEC, so an ordinary exec would pass it on and a fourth number would be
    // listed.
    const NativeHandle inheritable(::open("/dev/null", O_RDONLY));
    EXPECT_EQ(output_of(with_start(system_shell_command("ls /proc/$$/fd; cat"))), "0\n1\n2\n");
    // An ignored signal stays ignored across exec. Had the child inherited that, the shell would
    // live on to print "survived".
    EXPECT_EQ(output_of(with_start(system_shell_command("kill -PIPE $$; echo survived"))), "");
}

TEST_P(EveryStart, GetThePassedHandlesAsTheDescriptorsAfterTheirStreams) {
    auto commands = must(open_child_pipe(PipeDirection::ToChild));
    auto replies = must(open_child_pipe(PipeDirection::FromChild));
    Command command =
        with_start(system_shell_command(R"(ls /proc/$$/fd; read line <&3; echo "eco: $line" >&4)"));
    // The order decides the numbers: the first handle becomes descriptor 3, which the command
    // reads, and the second 4, which it writes.
    command.passed = {commands.theirs.get(), replies.theirs.get()};
    ASSERT_EQ(::write(static_cast<int>(commands.ours.get()), "hola\n", 5), 5);
    commands.ours = {};

    EXPECT_EQ(output_of(command), "0\n1\n2\n3\n4\n");
    // While this copy of the writing end is open, the read below would wait for ever if the child
    // had written nothing.
    replies.theirs = {};
    std::string reply(64, '\0');
    // A failed read returns -1, which is raised to 0 so that it gives an empty reply and not an
    // enormous size.
    reply.resize(
        std::max<ssize_t>(0, ::read(static_cast<int>(replies.ours.get()), reply.data(), reply.size())));
    EXPECT_EQ(reply, "eco: hola\n");
}

TEST(Processes, OneThatEndsWithUsOutlivesTheThreadThatStartedIt) {
    std::optional<Process> child;
    // Linux ties a parent-death signal to the thread that started the child, not to the whole
    // process. This thread ends at once, and the pause afterwards gives a wrong signal time to
    // strike.
    std::thread([&] {
        child = must(Process::start({.program = "sleep", .arguments = {"30"}, .ends_with_us = true}));
    }).join();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(must(child->try_wait()));
    child->kill_tree();
}

ASYNC_TEST(Processes, ADetachedOneAppendsToItsLogAndIsDeadAsAZombie) {
    must(write_file("log", "before\n"));
    const auto log = must(OutputLog::open("log"));
    const auto process =
        must(Process::start_detached(system_shell_command("echo out; echo error >&2; exit 3"), log));

    // The child has ended but nobody has waited for it, so its /proc entry still exists. It must
    // count as dead all the same, and its exit code must stay available.
    EXPECT_TRUE(co_await eventually([&] { return !process_exists(process.id()); }));
    EXPECT_TRUE(path_exists(fmt::format("/proc/{}", process.id())));
    EXPECT_FALSE(process_info(process.id()));
    EXPECT_EQ(must(must(process.try_wait())).text(), "exit code: 3");
    EXPECT_EQ(must(read_file("log")), "before\nout\nerror\n");
}

ASYNC_TEST(Processes, AreKnownByNameAfterTheirFileIsGone) {
    // In /proc/<pid>/stat the name stands in parentheses, so its own blanks and brackets can
    // mislead a parser. It is also longer than the 15 bytes that the kernel keeps there.
    const auto program = must(current_folder()) / "a long (name) with) blanks";
    std::filesystem::copy_file(must(find_program("sleep")), program);
    const auto process = must(Process::start({.program = program, .arguments = {"100"}}));
    must(remove_file(program));

    // Until the child has executed the program, its command line may still be another, hence the
    // wait.
    EXPECT_TRUE(co_await eventually(
        [&] { return must(process_info(process.id())).command_line == fmt::format("{} 100", program); }));
    EXPECT_EQ(must(process_info(process.id())).name, "a long (name) with) blanks");
    EXPECT_FALSE(must(process.try_wait()));
    EXPECT_TRUE(kill_process(process.id()));
    EXPECT_EQ(must(process.wait()).text(), "signal: 9");
}

ASYNC_TEST(Processes, KillingATreeReachesOrphansAndOtherSessions) {
    // The subshell exits and orphans timeout, which runs in a process group of its own, while
    // setsid starts a new session. Killing one group or following parents alone would miss some of
    // them.
    auto process = must(Process::start(system_shell_command(
        "(timeout 1000 sh -c 'touch orphan; sleep 1000' &); setsid sh -c 'touch apart; sleep 1000' & wait")));
    // Both marker files must exist first, or the kill could come before the processes it has to
    // reach.
    EXPECT_TRUE(co_await eventually([] { return is_file("orphan") && is_file("apart"); }));

    EXPECT_TRUE(kill_process_tree(process.id()));
    // They all hold the pipes, so this returns only when none is left.
    EXPECT_TRUE(process.drain([](OutputStream, std::string_view) {}));
    EXPECT_FALSE(must(process.wait()).success());
}

// To kill(), 0 means the caller's own group and a negative number the group of that number, so
// passing either on would end this test run.
TEST(Processes, NumbersThatMeanGroupsAreNoIds) {
    // Never -1: should the check break, that would end every process of the user.
    for (const ProcessId id : {ProcessId{0}, static_cast<ProcessId>(-::getpgrp())}) {
        EXPECT_FALSE(process_exists(id));
        EXPECT_FALSE(kill_process(id));
        EXPECT_FALSE(kill_process_tree(id));
    }
}

TEST(Programs, TheFirstExecutableFileOnThePathIsFound) {
    for (const auto* folder : {"folder/tool", "plain", "good", "later"}) must(create_folders(folder));
    for (const auto* file : {"tool", "plain/tool", "good/tool", "later/tool"}) must(write_file(file, ""));
    for (const auto* file : {"tool", "good/tool", "later/tool"}) {
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    // Each entry before "good" holds a trap: the empty one stands for the current folder, whose
    // executable must not be taken, "missing" does not exist, "folder/tool" is a folder and
    // "plain/tool" is not executable. "later" shows that the first match wins.
    set_env("PATH", ":missing:folder:plain:good:later");
    EXPECT_EQ(find_program("tool"), Path("good/tool"));
    EXPECT_EQ(find_program("other"), std::nullopt);
}

}  // namespace
}  // namespace orva
