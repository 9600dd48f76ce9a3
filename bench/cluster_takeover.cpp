/*
 * Times how long a newly joined daemon needs to take in the sessions of a master whose store was
 * filled beforehand, beside gzip packing and unpacking the same database. Meanwhile two threads
 * keep asking both daemons for their health, so the run also shows whether they still serve. The
 * threads stop through one shared flag, and the result counts only if the newcomer lists all the
 * sessions.
 */
#include <future>
#include <random>
#include <thread>

#include "async/polling.h"
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "storage/session_storage.h"
#include "support/scope_exit.h"
#include "tests/daemon/cluster_fixture.h"

namespace orva::bench {
namespace {

using test::Daemon;
using test::must;

constexpr std::size_t session_count = 2000;
constexpr std::size_t messages_each = 50;

/// About 400 bytes that compress as prose does: common words come often.
std::string prose(std::minstd_rand& random) {
    std::string text;
    while (text.size() < 400) {
        // The inner draw sets a random bound for the outer one, so low numbers come up far more
        // often. The number, from 1 to 2000, seeds the generator that spells the word, so the same
        // number spells the same word again.
        std::minstd_rand word(1 + random() % (1 + random() % 2000));
        // The first output for such small seeds is just 48271 times the seed, so two are thrown
        // away before spelling.
        word.discard(2);
        // Words have 2 to 8 letters. The last one may pass the 400 mark, so a text ends up with
        // 400 to 408 bytes.
        for (auto letters = 2 + word() % 7; letters > 0; --letters)
            text += static_cast<char>('a' + word() % 26);
        text += ' ';
    }
    return text;
}

Task<> fill_store(Path path) {
    const auto store = must(sqlite_storage_open({.path = path}));
    // The default seed gives the same store in every run.
    std::minstd_rand random;
    for (std::size_t session = 0; session < session_count; ++session) {
        std::vector<Message> messages(messages_each);
        for (Message& message : messages) message.content = prose(random);
        const std::string id = std::to_string(session);
        must(co_await store->create_session({.id = id}));
        must(co_await store->replace_messages(id, std::move(messages)));
    }
}

double gzip_round_trip_seconds(const std::string& file) {
    const Stopwatch stopwatch;
    // `-c` leaves the store itself in place for the master, and `gunzip` turns the packed copy
    // into a separate file `db`.
    const Command command = system_shell_command(fmt::format("gzip -c {} > db.gz && gunzip db.gz", file));
    if (!must(must(Process::start(command)).wait()).success()) throw std::runtime_error("gzip failed");
    return stopwatch.elapsed_seconds();
}

/// The 99th percentile, in milliseconds, of the health requests made until `done`.
double watch_health(const Daemon& daemon, const std::atomic<bool>& done) {
    std::vector<double> samples;
    // The condition comes last so that there is at least one sample even when `done` is set early.
    do {
        const Stopwatch stopwatch;
        daemon.get("/api/v1/health");
        samples.push_back(1000 * stopwatch.elapsed_seconds());
        std::this_thread::sleep_for(5ms);
    } while (!done);
    return percentile(std::move(samples), 99);
}

/// From the change that wakes the newcomer until it has also taken in the snapshot.
double takeover_seconds(const Daemon& newcomer, const Daemon& master) {
    newcomer.post("/api/v1/cluster/peers", {{"host", "127.0.0.1"},
                                            {"port", master.port()},
                                            {"version", ""},
                                            {"device", ""},
                                            {"peer_type", "daemon"}});
    // Introducing the master to the newcomer is not timed. The clock starts just before the push.
    const Stopwatch stopwatch;
    test::push(newcomer, {test::fresh_session("own", "hola")});
    poll_until(120s, 10ms,
               [&] { return newcomer.get(test::cluster_status_path).json["last_sync"].is_string(); });
    return stopwatch.elapsed_seconds();
}

Task<Rows> measure_takeover() {
    const KeyStore owner = make_random_keystore();
    const test::DaemonOptions master_options = test::owned_by(owner, "master");
    test::DaemonOptions newcomer_options = test::owned_by(owner, "newcomer");
    newcomer_options.port = 7780;
    co_await fill_store("master/.orva/daemon.db");
    // Measured before either daemon starts, so nothing else is using the file or competing for the
    // machine.
    const double reference = gzip_round_trip_seconds("master/.orva/daemon.db");

    const Daemon master(master_options);
    const Daemon newcomer(newcomer_options);
    std::atomic<bool> done = false;
    auto master_health = std::async(std::launch::async, [&] { return watch_health(master, done); });
    auto newcomer_health = std::async(std::launch::async, [&] { return watch_health(newcomer, done); });
    const double seconds = [&] {
        // Sets the flag even when the takeover throws. The futures of `std::async` wait for their
        // threads when destroyed, so without this a failure would hang here instead of being
        // reported.
        const ScopeExit stop_watching([&] { done = true; });
        return takeover_seconds(newcomer, master);
    }();

    // The 2,000 sessions of the master and the newcomer's own one make 2,001. Fewer would make a
    // partial takeover look fast.
    if (newcomer.get(test::cluster_status_path).json["last_sync"].is_null() ||
        test::synced_titles(newcomer.get(test::cluster_sessions_path)).size() != session_count + 1) {
        throw std::runtime_error("the takeover is incomplete:\n" + newcomer.output());
    }
    co_return Rows{
        {"takeover of 2,000 sessions of 50 messages", seconds, "gzip and gunzip", reference, "s", at_most(5)},
        {"health p99 of the master meanwhile", master_health.get(), "limit", 50, "ms", at_most(1)},
        {"health p99 of the new body meanwhile", newcomer_health.get(), "limit", 50, "ms", at_most(1)},
    };
}

const Benchmark takeover("cluster_takeover", measure_takeover);

}  // namespace
}  // namespace orva::bench
