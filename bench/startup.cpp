/*
 * Times how soon the daemon first answers as healthy and what it costs while idle, and sets each
 * figure beside a reference run or a fixed limit. One benchmark starts it on an emptied profile
 * and then watches an idle one; the other fills the session database and times restarts over it.
 * The restore steps depend on their order, because sessions pile up in the one database that each
 * later start reads. A reference that fails, or a daemon that does not report its sessions as
 * restored, throws instead of giving a row.
 */
#include "async/child_process.h"
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "core/folders.h"
#include "storage/session_storage.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/process_status.h"

namespace orva::bench {
namespace {

using test::Daemon;
using test::must;

constexpr int messages_per_session = 50;

Task<> run_to_success(ProcessOptions options) {
    const ProcessOutput ran = must(co_await run_process(std::move(options)));
    // Error output counts as failure even with a good status: the dynamic loader only prints a
    // complaint about a library it cannot preload, then runs the program without it, which would
    // make the reference too fast.
    if (!ran.status.success() || !ran.error_output.empty())
        throw std::runtime_error("a reference failed: " + ran.error_output);
}

/// A program that does nothing, made to load the daemon's shared libraries.
Task<ProcessOptions> library_loader() {
    const ProcessOutput listed =
        must(co_await run_process({.program = "ldd", .arguments = {to_utf8(test::orvad_path())}}));
    std::vector<std::string_view> libraries;
    for (const std::string_view line : lines(listed.output)) {
        // From "libz.so.1 => /lib/libz.so.1 (0x7f00)" this keeps "/lib/libz.so.1". Lines without
        // an arrow name no file found by search and are skipped.
        if (const auto found = split_once(line, " => "))
            libraries.push_back(split(found->second, ' ').front());
    }
    co_return ProcessOptions{.program = "true", .environment = {{"LD_PRELOAD", join(libraries, ":")}}};
}

/// From exec to the first healthy reply.
double start_milliseconds(Daemon& daemon) {
    const Stopwatch stopwatch;
    daemon.start();
    return 1000 * stopwatch.elapsed_seconds();
}

Task<Row> measure_first_start() {
    const ProcessOptions loader = co_await library_loader();
    Daemon daemon;
    std::vector<double> ours;
    std::vector<double> reference;
    for (int run = 0; run < 21; ++run) {
        // The daemon must be down before its folder goes, or it could write there again. Reference
        // and start alternate, so a slow spell of the machine touches both series.
        daemon.kill();
        must(remove_tree(daemon.folder()));
        reference.push_back(co_await median_milliseconds(1, [&] { return run_to_success(loader); }));
        ours.push_back(start_milliseconds(daemon));
    }
    co_return Row{"start with an empty profile",
                  median(ours),
                  "loading the libraries",
                  median(reference),
                  "ms",
                  at_most(4)};
}

Task<Rows> measure_idle() {
    const Daemon daemon;
    // Keeps the work of starting up out of the load measured below.
    co_await sleep_for(1s);
    const double before = test::processor_seconds(daemon.pid());
    const Stopwatch stopwatch;
    co_await sleep_for(6s);
    // Processor time over elapsed time: 0.03 s used in 6 s gives 0.5, the limit in the row.
    const double load = 100 * (test::processor_seconds(daemon.pid()) - before) / stopwatch.elapsed_seconds();
    co_return Rows{
        {"idle daemon, peak memory", test::peak_megabytes(daemon.pid()), "limit", 25, "MiB", at_most(1)},
        {"idle daemon, load of one core", load, "limit", 0.5, "%", at_most(1)}};
}

Task<> store_sessions(int count) {
    const auto store = must(sqlite_storage_open({.path = daemon_db_path(default_port)}));
    // Parentheses make this 50 copies of one message, so 2,000 sessions hold 100,000 messages and
    // 20 MB of text.
    const std::vector history(messages_per_session, new_user_message(std::string(200, 'x')));
    for (int index = 0; index < count; ++index) {
        const SessionConfig config = new_session_config("default", "model");
        must(co_await store->create_session(config));
        must(co_await store->replace_messages(config.id, history));
    }
}

double restart_milliseconds(int sessions) {
    Daemon daemon;
    // Without this check, a daemon that skipped the stored sessions would pass as a fast one.
    if (!contains(daemon.output(), fmt::format("Restored {} sessions", sessions))) {
        throw std::runtime_error("the sessions were not restored:\n" + daemon.output());
    }
    std::vector<double> samples;
    for (int run = 0; run < 7; ++run) {
        daemon.kill();
        samples.push_back(start_milliseconds(daemon));
    }
    // Of 7 samples the median is the fourth smallest, as the rank 3.5 is rounded up.
    return median(std::move(samples));
}

Task<Rows> measure_restore() {
    co_await store_sessions(2000);
    const double ours = restart_milliseconds(2000);
    // Has to run before more sessions are stored, so that the shell reads the same 2,000 as the
    // daemon did.
    const double shell = co_await median_milliseconds(7, [] {
        return run_to_success({.program = "sqlite3",
                               .arguments = {to_utf8(daemon_db_path(default_port)), ".output /dev/null",
                                             "SELECT * FROM sessions; SELECT * FROM messages;"}});
    });
    // Adds to the 2,000 already stored, which makes the 8,000 expected below.
    co_await store_sessions(6000);
    const double fourfold = restart_milliseconds(8000);
    co_return Rows{
        {"start with 2,000 sessions of 50 messages", ours, "sqlite3 shell", shell, "ms", at_most(5)},
        {"start with 8,000 sessions", fourfold, "4 times that of 2,000", 4 * ours, "ms", at_most(1.25)}};
}

Task<Rows> measure_startup() {
    Rows rows{co_await measure_first_start()};
    std::ranges::move(co_await measure_idle(), std::back_inserter(rows));
    co_return rows;
}

const Benchmark startup("startup", measure_startup);
const Benchmark restore("restore", measure_restore);

}  // namespace
}  // namespace orva::bench
