// The files that a daemon replaces: what a killed writer leaves of them, and what outlasts a power cut.

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "async/child_process.h"
#include "platform/environment.h"
#include "support/random.h"
#include "support/text.h"
#include "tests/support/another_account.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/sample_files.h"

namespace orva::test {
namespace {

/// The number of a process that has ended.
ProcessId ended_process() {
    Process ended = must(Process::start({.program = "true"}));
    must(ended.drain([](OutputStream, std::string_view) {}));
    must(ended.wait());
    return ended.id();
}

// A daemon that starts removes what killed writers left in its folders and of the databases they received,
// while a sibling on the same home goes on replacing its files: every change that the sibling answered is
// kept.
TEST(ReplacedFiles, AStartClearsWhatKilledWritersLeftAndNothingThatASiblingWrites) {
    const Path temporary = must(current_folder()) / "tmp";
    must(create_folders(temporary));
    DaemonOptions options{.environment = {{"TMPDIR", to_utf8(temporary)}}};
    const Daemon first(options);
    const Path home = first.folder();
    must(create_folders(home / "keys"));

    const std::string killed = fmt::format("orva-sync-incoming-{}-{}.db", ended_process(), new_uuid());
    const std::vector<Path> leftovers = {
        home / fmt::format(".{}.tmp", new_uuid()),
        home / "keys" / fmt::format(".{}.tmp", new_uuid()),
        temporary / killed,
        temporary / (killed + "-wal"),
        temporary / (killed + "-shm"),
        temporary / (killed + ".tmp"),
        home / fmt::format("orva-sync-incoming-{}-{}.db", ended_process(), new_uuid())};
    for (const Path& leftover : leftovers) must(write_file(leftover, std::string(100'000, 'k')));
    const Path received_by_first =
        temporary / fmt::format("orva-sync-incoming-{}-{}.db", first.pid(), new_uuid());
    must(write_file(received_by_first, "in use"));

    std::atomic<bool> done = false;
    std::vector<int> answers;
    std::jthread sibling([&] {
        while (!done) answers.push_back(first.post("/api/v1/proposals", {{"title", "p"}}).status);
    });
    options.port = 7780;
    for (int start = 0; start < 5; ++start) const Daemon second(options);
    done = true;
    sibling.join();

    for (const Path& leftover : leftovers) EXPECT_FALSE(path_exists(leftover)) << leftover;
    EXPECT_EQ(read_file(received_by_first).value_or(""), "in use");
    EXPECT_TRUE(std::ranges::all_of(answers, [](int status) { return status == 200; }));
    EXPECT_EQ(first.get("/api/v1/proposals").json.size(), answers.size());
}

/// The renames and flushes of a process and its threads, written down by strace for as long as this lives.
class SystemCallTrace {
public:
    /// Fails, with the reason, where the process cannot be traced.
    static Result<std::unique_ptr<SystemCallTrace>> attach(ProcessId traced, Path log) {
        auto started = Process::start(
            {.program = "strace",
             .arguments = {"-f", "-y", "-qq", "-e", "trace=rename,renameat,renameat2,fsync,fdatasync", "-o",
                           to_utf8(log), "-p", std::to_string(traced)}});
        if (!started) return fail("strace cannot be started: {}", started.error());
        auto trace =
            std::unique_ptr<SystemCallTrace>(new SystemCallTrace(*std::move(started), std::move(log)));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!every_thread_traced(traced)) {
            if (must(trace->strace_.try_wait()) || std::chrono::steady_clock::now() > deadline) {
                return fail("strace cannot trace the daemon: {}", trace->stop_reading());
            }
            std::this_thread::sleep_for(10ms);
        }
        return trace;
    }

    ~SystemCallTrace() { stop_reading(); }

    /// Ends the trace, and yields its lines.
    std::vector<std::string> calls() {
        stop_reading();
        std::vector<std::string> lines;
        std::ifstream file(log_);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

private:
    SystemCallTrace(Process strace, Path log)
        : strace_(std::move(strace)), log_(std::move(log)), reader_([this] {
              must(strace_.drain([this](OutputStream, std::string_view bytes) { said_ += bytes; }));
          }) {}

    static bool every_thread_traced(ProcessId traced) {
        const auto threads = list_folder(fmt::format("/proc/{}/task", traced));
        return threads && !threads->empty() && std::ranges::all_of(*threads, [&](const FolderEntry& thread) {
                   const std::string status =
                       read_file(fmt::format("/proc/{}/task/{}/status", traced, to_utf8(thread.name)))
                           .value_or("");
                   return status.find("TracerPid:\t0\n") == std::string::npos;
               });
    }

    /// What strace said.
    std::string stop_reading() {
        if (reader_.joinable()) {
            // Only while it runs: once reaped, its number may be another's.
            if (!must(strace_.try_wait())) ::kill(static_cast<pid_t>(strace_.id()), SIGTERM);
            must(strace_.wait());
            reader_.join();
        }
        return said_;
    }

    Process strace_;
    Path log_;
    std::string said_;
    std::thread reader_;
};

// A change that is answered as done is in the folder's entries on the disk: its file's rename was followed
// by a flush of the folder, from the thread that renamed it.
TEST(ReplacedFiles, AChangeAnsweredAsDoneHasFlushedTheFolderOfItsFile) {
    const Daemon daemon;
    auto trace = SystemCallTrace::attach(daemon.pid(), must(current_folder()) / "calls.txt");
    if (!trace) GTEST_SKIP() << trace.error();
    ASSERT_EQ(daemon.post("/api/v1/proposals", {{"title", "kept after a power cut"}}).status, 200);
    const std::vector<std::string> calls = (*trace)->calls();

    const auto renamed = std::ranges::find_if(calls, [](const std::string& call) {
        return call.find("rename") != std::string::npos &&
               call.find("/proposals.json>") == std::string::npos &&
               call.find("/proposals.json\") = 0") != std::string::npos;
    });
    ASSERT_NE(renamed, calls.end()) << fmt::format("{}", fmt::join(calls, "\n"));
    const std::string thread = renamed->substr(0, renamed->find(' '));
    const std::string folder = to_utf8(std::filesystem::canonical(daemon.folder()));
    EXPECT_TRUE(std::any_of(renamed + 1, calls.end(), [&](const std::string& call) {
        return call.starts_with(thread + ' ') && call.find(" fsync(") != std::string::npos &&
               call.ends_with(fmt::format("<{}>) = 0", folder));
    })) << fmt::format("{}", fmt::join(calls, "\n"));
}

/// Runs `arguments` to their end as another account, in `folder`, which is its profile too.
ProcessOutput run_as_another_account(std::vector<std::string> arguments, const Path& folder) {
    std::vector<std::string> command = as_another_account();
    command.insert(command.end(), arguments.begin(), arguments.end());
    return must(run(run_process({.program = to_path(command.front()),
                                 .arguments = {command.begin() + 1, command.end()},
                                 .directory = folder,
                                 .environment = {{"HOME", to_utf8(folder)}},
                                 .time_limit = 60s})));
}

// A folder that its owner may enter and write in, but not list, cannot be opened to be flushed: what is
// written there whole is answered as done, as root, who may list every folder, always had it.
TEST(ReplacedFiles, AWriteIntoAFolderThatItsAccountMayNotListIsAnsweredAsDone) {
    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    const Path profile = must(current_folder()) / "theirs";
    for (const Path& folder : {profile, profile / "wo", profile / "exp"}) {
        must(create_folders(folder));
        ASSERT_EQ(::chown(folder.c_str(), another_account, another_account), 0);
    }
    ASSERT_EQ(::chmod(".", 0711), 0);  // The test's own folder, which the account passes through.
    const ProcessOutput reach =
        run_as_another_account({"test", "-x", to_utf8(orvad_path()), "-a", "-w", to_utf8(profile)}, profile);
    if (!reach.status.success()) GTEST_SKIP() << "The other account cannot reach the built orvad.";
    for (const Path& folder : {profile / "wo", profile / "exp"}) ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);

    const Daemon daemon({.profile = profile, .launcher = as_another_account()});
    for (const std::string_view content : {"hola", "otra vez"}) {
        const Reply written =
            daemon.post("/api/v1/files/write", {{"path", "wo/x.txt"}, {"content", content}});
        EXPECT_EQ(written.status, 200) << written.body;
        EXPECT_EQ(read_file(profile / "wo" / "x.txt").value_or(""), content);
    }
    const ProcessOutput exported =
        run_as_another_account({to_utf8(orvad_path()), "memory", "export", "exp/out.json"}, profile);
    EXPECT_EQ(exported.status.code, 0) << exported.error_output;
    EXPECT_EQ(read_file(profile / "exp" / "out.json").value_or(""), "[]");
}

}  // namespace
}  // namespace orva::test
