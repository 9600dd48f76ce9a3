#include <filesystem>

#include <unistd.h>

#include "core/folders.h"
#include "daemon/pid_file.h"
#include "support/scope_exit.h"
#include "support/text.h"
#include "tests/daemon/orvad_command.h"

namespace orva {
namespace {

using test::must;
using test::run_orvad;
using testing::HasSubstr;

/// Leaves what a crashed daemon does: its PID file, and a recorded program that was given `profile`.
ChildProcess leave_browser(std::uint16_t port, const std::string& profile) {
    const std::string argument = "--user-data-dir=" + to_utf8(user_orva_dir() / profile);
    ChildProcess browser = must(test::run(
        ChildProcess::start({.program = "sh", .arguments = {"-c", "sleep 600; :", argument, "x"}})));
    must(write_file(user_orva_dir() / browser_pid_path(port), fmt::format("{}\n", browser.id())));
    must(write_file(pid_file_path(port), "4294967295"));
    return browser;
}

TEST(Stop, KillsOnlyABrowserThatUsesThePortsProfile) {
    const ChildProcess ours = leave_browser(8080, "browser-profile-8080");
    const ChildProcess stranger = leave_browser(7779, "browser-profile-9000");

    const std::string printed = run_orvad({"stop"}).output;
    EXPECT_THAT(printed,
                HasSubstr(fmt::format("Chrome del browser service del puerto 8080 (PID: {}).", ours.id())));
    EXPECT_THAT(printed, testing::Not(HasSubstr("service del puerto 7779")));
    EXPECT_TRUE(test::run(test::eventually([&] { return !ours.running(); })));
    EXPECT_TRUE(process_exists(stranger.id()));
    EXPECT_THAT(must(list_folder(user_orva_dir())), testing::IsEmpty());
}

TEST(Stop, FindsTheBrowserOfADaemonThatWasStartedOnPortZero) {
    const ChildProcess browser = leave_browser(0, "browser-profile-0");
    must(write_file(pid_file_path(0), "4294967295:40000"));

    run_orvad({"stop"});
    EXPECT_TRUE(test::run(test::eventually([&] { return !browser.running(); })));
}

TEST(Stop, FailsAndKeepsTheFileOfADaemonThatSurvives) {
    // The first process of a PID namespace cannot be killed from within it.
    const char* script = R"(
        (until [ -e .orva/orvad-7779.pid ]; do sleep 0.02; done; "$0" stop; echo "status $?" >&2) &
        exec "$0" start --foreground >/dev/null 2>&1)";
    const ChildProcess inside =
        must(test::run(ChildProcess::start({.program = "unshare",
                                            .arguments = {"--pid", "--fork", "--mount-proc", "sh", "-c",
                                                          script, to_utf8(test::orvad_path())}})));

    const auto reported = [&] { return inside.output(OutputStream::Error); };
    EXPECT_TRUE(test::run(test::eventually([&] { return reported().ends_with("status 1\n"); })));
    EXPECT_EQ(reported(), "[daemon] No se pudo matar el PID 1 (puerto 7779).\n"
                          "ERROR: No se pudo matar el PID 1 (puerto 7779).\nstatus 1\n");
    EXPECT_TRUE(path_exists(pid_file_path(7779)));
}

/// The start time recorded in its file: as ticks since boot, or as earlier builds did, seconds since the
/// epoch.
class EveryStartTime : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Stop, EveryStartTime, testing::Bool(),
                         [](const auto& form) { return form.param ? "SinceTheEpoch" : "SinceBoot"; });

TEST_P(EveryStartTime, EndsADaemonAfterTheClockHasStepped) {
    run_orvad({"start"});
    const PidFileInfo recorded = must(read_pid_file(pid_file_path(7779)));
    const ProcessId daemon = recorded.pid;
    const ScopeExit end_survivor([daemon] { std::ignore = kill_process(daemon); });

    // The system works the boot time out from the clock, so that a step of the clock moves it.
    std::string statistics = must(read_file("/proc/stat"));
    const auto at = statistics.find("\nbtime ") + 7;
    const auto end = statistics.find('\n', at);
    const auto boot = must(parse_integer<std::uint64_t>(std::string_view(statistics).substr(at, end - at)));
    if (GetParam()) {
        const std::uint64_t since_epoch = boot + must(recorded.start_time) / ::sysconf(_SC_CLK_TCK);
        must(write_file(pid_file_path(7779), fmt::format("{}:7779:{}:{}:{}", daemon, recorded.exe,
                                                         since_epoch, recorded.storage)));
    }
    statistics.replace(at, end - at, std::to_string(boot + 3600));
    must(write_file("stat", statistics));

    const ProcessOutput stopped = must(test::run(
        run_process({.program = "unshare",
                     .arguments = {"--mount", "sh", "-c", R"(mount --bind stat /proc/stat && exec "$0" stop)",
                                   to_utf8(test::orvad_path())},
                     .time_limit = 60s})));
    EXPECT_EQ(stopped.output,
              fmt::format("Se detuvo el proceso ORVA Daemon (PID: {}, puerto: 7779).\n", daemon))
        << stopped.error_output;
    EXPECT_FALSE(process_exists(daemon));
}

TEST(Startup, KeepsTheTokenFromOtherUsers) {
    using enum std::filesystem::perms;
    const Path file = user_orva_dir() / "token";
    const std::string accepted(32, 'a');
    for (const std::string& found : {std::string("abc"), accepted}) {
        must(write_file(file, found));
        std::filesystem::permissions(file, all);

        const test::Daemon daemon;
        EXPECT_EQ(daemon.token() == found, found == accepted);
        EXPECT_EQ(std::filesystem::status(file).permissions(), owner_read | owner_write) << found;
    }
}

}  // namespace
}  // namespace orva
