/*
 * Compares replacing a session's messages through the storage class with the least that SQLite
 * needs for the same rows: one prepared insert run in a single transaction. Each side writes to a
 * database file of its own, and both files are created by the storage class, so the tables are the
 * same.
 */
#include "storage/session_storage.h"

#include <sqlite3.h>

#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "support/scope_exit.h"
#include "tests/support/async_test.h"

namespace orva::bench {
namespace {

using test::must;

constexpr int runs = 41;

Task<std::shared_ptr<SessionStorage>> store_with_a_session(Path path) {
    auto store = must(sqlite_storage_open({.path = path}));
    must(co_await store->create_session({.id = "s"}));
    co_return store;
}

/// Through SQLite's own interface. Emptying the table between the runs is not timed.
double bare_insert_milliseconds(const char* file, const std::vector<Message>& messages) {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    // Set up before opening, so that a failure in any later step still cleans up; both SQLite
    // calls accept null. The statement goes first, because `sqlite3_close` refuses while one is
    // left.
    const ScopeExit close([&] {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    });
    const auto check = [&](int code) {
        // `sqlite3_step` reports a finished insert as SQLITE_DONE, the other calls report success
        // as SQLITE_OK.
        if (code != SQLITE_OK && code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    };
    const auto execute = [&](const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); };

    check(sqlite3_open(file, &db));
    check(sqlite3_prepare_v2(db, "INSERT INTO messages (session_id, role, content) VALUES ('s', 'user', ?1)",
                             -1, &insert, nullptr));
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        execute("DELETE FROM messages");
        const Stopwatch stopwatch;
        // Without it each insert would be a transaction of its own, and the reference would be far
        // too slow.
        execute("BEGIN");
        for (const Message& message : messages) {
            // SQLITE_STATIC makes SQLite read the text in place without copying, so `messages`
            // must stay unchanged until the statement has run.
            check(sqlite3_bind_text64(insert, 1, message.content.data(), message.content.size(),
                                      SQLITE_STATIC, SQLITE_UTF8));
            check(sqlite3_step(insert));
            // A statement that has been stepped must be reset before it takes the next value.
            check(sqlite3_reset(insert));
        }
        execute("COMMIT");
        samples.push_back(1000 * stopwatch.elapsed_seconds());
    }
    return median(std::move(samples));
}

Task<Rows> measure_replace_messages() {
    const std::vector messages(1000, new_user_message(std::string(1024, 'x')));

    const auto store = co_await store_with_a_session("store.db");
    const double ours = co_await median_milliseconds(
        runs, [&]() -> Task<> { must(co_await store->replace_messages("s", messages)); });

    // Called for its tables and the session `s` that the bare inserts name. The returned store is
    // dropped at once, before the file is opened again.
    co_await store_with_a_session("bare.db");
    const double bare = bare_insert_milliseconds("bare.db", messages);
    co_return Rows{
        {"replace_messages, 1,000 of 1 KiB", ours, "bare prepared inserts", bare, "ms", at_most(2)}};
}

const Benchmark replace_messages("replace_messages", measure_replace_messages);

}  // namespace
}  // namespace orva::bench
