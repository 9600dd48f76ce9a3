#include <cstdio>
#include <cstdlib>
#include <thread>

#include "async/timer.h"
#include "net/message_pipe.h"
#include "platform/browser.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windows/command_line.h"
#include "platform/windows/system_call.h"
#include "support/text.h"
#include "tests/platform/process_output.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::eventually;
using test::must;
using test::output_of;

/// This executable again, to do what `role` names in place of running tests.
Command child_that(std::string role, std::vector<std::string> arguments = {}) {
    return {.program = must(executable_path()),
            .arguments = std::move(arguments),
            .environment = {{"CHILD_ROLE", role}}};
}

/// Answers each message ended by a NUL on the handles that its last argument names, as a browser of the
/// Chromium family takes them, until its input ends.
void echo_messages(const std::vector<std::string>& arguments) {
    const auto handles = split(*strip_prefix(arguments.back(), "--remote-debugging-io-pipes="), ',');
    const auto handle = [&](std::size_t index) {
        return reinterpret_cast<HANDLE>(*parse_integer<std::uintptr_t>(handles.at(index)));
    };
    std::string received;
    std::array<char, 256> buffer;
    DWORD got = 0;
    while (::ReadFile(handle(0), buffer.data(), buffer.size(), &got, nullptr) && got > 0) {
        received.append(buffer.data(), got);
        for (auto end = received.find('\0'); end != std::string::npos; end = received.find('\0')) {
            const std::string reply = "eco: " + received.substr(0, end + 1);
            received.erase(0, end + 1);
            DWORD written = 0;
            ::WriteFile(handle(1), reply.data(), reply.size(), &written, nullptr);
        }
    }
}

int play(const std::string& role) {
    prepare_process();
    if (role == "echoes") {
        for (const auto& argument : program_arguments(0, nullptr)) fmt::print("[{}]", argument);
    } else if (role == "looks around") {
        fmt::print("{} {} {}", must(current_folder()).filename(), *get_env("KEPT"), *get_env("CHANGED"));
    } else if (role == "floods") {
        for (std::FILE* stream : {stderr, stdout}) fmt::print(stream, "{}", std::string(300'000, '\n'));
        return 3;
    } else if (role == "starts another") {
        const auto other = must(Process::start(child_that("sleeps")));
        must(write_file_atomically("other", std::to_string(other.id())));
    } else if (role == "starts one that ends with it") {
        Command command = child_that("sleeps");
        command.ends_with_us = true;
        must(write_file_atomically("other", std::to_string(must(Process::start(command)).id())));
    } else if (role == "echoes messages") {
        echo_messages(program_arguments(0, nullptr));
    }
    if (role == "sleeps" || get_env("CHILD_STAYS")) std::this_thread::sleep_for(100s);
    return 0;
}

[[maybe_unused]] const bool runs_tests = [] {
    if (const auto role = get_env("CHILD_ROLE")) std::exit(play(*role));
    return true;
}();

std::string bracketed(const std::vector<std::string>& arguments) {
    return "[" + join(arguments, "][") + "]";
}

Task<ProcessId> id_of_the_other() {
    EXPECT_TRUE(co_await eventually([] { return is_file("other"); }));
    co_return parse_integer<ProcessId>(must(read_file("other"))).value();
}

TEST(Processes, GetTheirArgumentsFolderAndVariablesLiterally) {
    const std::vector<std::string> arguments{"a b",        "",        "año 😀",      R"(say "hi")",
                                             R"(C:\a b\)", R"(\\"\)", "%PATH% & *\n"};
    EXPECT_EQ(output_of(child_that("echoes", arguments)), bracketed(arguments));

    set_env("KEPT", "kept");
    set_env("CHANGED", "old");
    must(create_folders(to_path("sub ñ")));
    auto command = child_that("looks around");
    command.directory = to_path("sub ñ");
    command.environment["changed"] = "año";
    EXPECT_EQ(output_of(command), "sub ñ kept año");
}

TEST(Processes, ABatchFilePassesItsArgumentsOnWithoutRunningThem) {
    must(write_file("say.cmd", "@\"%ECHO_PROGRAM%\" %*\r\n"));
    set_env("ECHO_PROGRAM", to_utf8(must(executable_path())));
    set_env("PATH", to_utf8(must(current_folder())));
    auto command = child_that("echoes", {"a b", "", "año", "x & echo ran>ran", "a|b^c!", R"(C:\a b\)"});
    command.program = "say";
    EXPECT_EQ(output_of(command), bracketed(command.arguments));

    command.arguments = {R"(" & echo ran>ran & ")", R"(\" & echo ran>ran)"};
    output_of(command);
    EXPECT_FALSE(path_exists("ran"));

    command.arguments = {"a\necho ran"};
    EXPECT_EQ(Process::start(command).error().kind, IoError::Kind::InvalidInput);
}

// Wine's interpreter, unlike that of Windows, expands a line again and again, so this one is not run.
TEST(Processes, ABatchFileIsNotHandedAVariableToExpand) {
    must(write_file("say.cmd", ""));
    const auto invocation =
        must(windows::invocation_of({.program = "./SAY.CMD. ", .arguments = {"%SECRET%"}}));
    EXPECT_EQ(invocation.executable, windows::command_interpreter());
    EXPECT_TRUE(invocation.line.ends_with(R"( "%ORVA_PERCENT_SIGN%SECRET%ORVA_PERCENT_SIGN%"")"))
        << invocation.line;
    EXPECT_EQ(invocation.environment.at("ORVA_PERCENT_SIGN"), "%");
}

TEST(Processes, TheShellGetsItsLineAsItStands) {
    EXPECT_EQ(output_of(system_shell_command(R"(echo "a  b"&& echo c\)")), "\"a  b\"\r\nc\\\r\n");
}

TEST(Processes, AFailedStartIsAnError) {
    must(write_file("planted.cmd", "@echo ran"));
    EXPECT_TRUE(Process::start({.program = "planted"}).error().not_found());
    EXPECT_TRUE(Process::start({.program = "./missing.cmd"}).error().not_found());
    EXPECT_EQ(Process::start(child_that("echoes", {std::string("a\0b", 3)})).error().kind,
              IoError::Kind::InvalidInput);
}

TEST(Processes, BothOutputsAreReadAtOnceAndAsBytes) {
    auto process = must(Process::start(child_that("floods")));
    std::map<OutputStream, std::size_t> sizes;
    must(process.drain([&](OutputStream stream, std::string_view bytes) { sizes[stream] += bytes.size(); }));
    EXPECT_EQ(sizes[OutputStream::Out], 300'000U);
    EXPECT_EQ(sizes[OutputStream::Error], 300'000U);
    EXPECT_EQ(must(process.wait()).code, 3);
}

TEST(Processes, InheritNoOtherHandle) {
    SECURITY_ATTRIBUTES inheritable{.nLength = sizeof inheritable, .bInheritHandle = TRUE};
    const auto open_alone = [&] {
        return windows::own(::CreateFileW(L"held", GENERIC_WRITE, 0, &inheritable, OPEN_ALWAYS, 0, nullptr));
    };
    auto held = must(open_alone());
    const auto process = must(Process::start(child_that("sleeps")));
    held = {};
    EXPECT_TRUE(open_alone());
    process.kill_tree();
    must(process.wait());
}

ASYNC_TEST(Processes, TalkOverThePipesThatTheyAreHandedByTheirValues) {
    auto commands = must(open_child_pipe(PipeDirection::ToChild));
    auto replies = must(open_child_pipe(PipeDirection::FromChild));
    Command command = child_that("echoes messages", devtools_pipe_arguments(commands.theirs, replies.theirs));
    command.passed = {commands.theirs.get(), replies.theirs.get()};
    const auto child = must(Process::start(command));
    commands.theirs = {};
    replies.theirs = {};

    const MessagePipe pipe = must(MessagePipe::open(std::move(commands.ours), std::move(replies.ours)));
    must(co_await pipe.send("uno"));
    must(co_await pipe.send(std::string(100'000, 'x')));
    EXPECT_EQ(must(co_await pipe.receive()), "eco: uno");
    EXPECT_EQ(must(co_await pipe.receive()), "eco: " + std::string(100'000, 'x'));
    pipe.drop();
    EXPECT_EQ(must(child.wait()).code, 0) << "it ends once its input is closed";
}

TEST(Processes, ADetachedOneAppendsToALogThatCanBeRead) {
    must(write_file("log", "before "));
    const auto log = must(OutputLog::open("log"));
    const auto process = must(Process::start_detached(child_that("echoes", {"ñ"}), log));
    must(process.wait());
    EXPECT_EQ(must(read_file("log")), "before [ñ]");
    EXPECT_FALSE(process_exists(process.id()));
}

ASYNC_TEST(Processes, AreKnownAndEndedByTheirIdWithTheirDescendants) {
    set_env("CHILD_STAYS", "yes");
    const auto process = must(Process::start(child_that("starts another", {"--folder=a ñ"})));
    const auto other = co_await id_of_the_other();
    EXPECT_EQ(must(process_info(process.id())).command_line,
              fmt::format("{} --folder=a ñ", must(executable_path())));
    EXPECT_FALSE(kill_process(process.id() + 1));
    EXPECT_FALSE(kill_process(0));
    EXPECT_FALSE(kill_process_tree(current_process_id()));

    EXPECT_TRUE(kill_process_tree(process.id()));
    EXPECT_FALSE(must(process.wait()).success());
    EXPECT_TRUE(co_await eventually([&] { return !process_exists(other); }));
}

ASYNC_TEST(Processes, OneThatEndsWithItsStarterOutlivesItsHandleButNotTheStarter) {
    set_env("CHILD_STAYS", "yes");
    const auto process = must(Process::start(child_that("starts one that ends with it")));
    const auto other = co_await id_of_the_other();
    co_await sleep_for(200ms);
    EXPECT_TRUE(process_exists(other));

    must(kill_process(process.id()));
    EXPECT_TRUE(co_await eventually([&] { return !process_exists(other); }));
}

ASYNC_TEST(Processes, KillingATreeReachesOrphans) {
    const auto process = must(Process::start(child_that("starts another")));
    const auto orphan = co_await id_of_the_other();
    must(process.wait());
    EXPECT_TRUE(process_exists(orphan));
    process.kill_tree();
    EXPECT_TRUE(co_await eventually([&] { return !process_exists(orphan); }));
}

TEST(Programs, EachExtensionIsTriedInEachFolder) {
    for (const auto* folder : {"first/tool.exe", "se;cond", "third"}) must(create_folders(folder));
    for (const auto* file : {"first/tool", "se;cond/tool.cmd", "third/tool.exe"}) must(write_file(file, ""));
    set_env("PATH", R"(;first;"se;cond";third)");
    unset_env("PATHEXT");
    EXPECT_EQ(find_program("tool"), Path("se;cond/tool.cmd"));
    set_env("PATHEXT", ".EXE;");
    EXPECT_EQ(find_program("tool"), Path("first/tool"));
}

}  // namespace
}  // namespace orva
