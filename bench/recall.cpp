/*
 * Times a recall over two stores, one twice the size of the other. One row sets the larger against
 * the `sqlite3` shell reading the same table, the other checks how the time grows with the number
 * of memories.
 */
#include <random>

#include "async/child_process.h"
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "memory/memory_table.h"
#include "memory/sqlite_backend.h"
#include "tests/support/async_test.h"

namespace orva::bench {
namespace {

using test::must;

constexpr int runs = 21;

/// Memories of twenty words each, all with the score that the memory tool gives.
void fill(const Path& file, int count) {
    auto connection = must(sqlite::Connection::open(file));
    // One transaction for all the rows, since a commit for each would make filling the store slow.
    auto transaction = must(connection.begin());
    // The default seed makes the smaller store equal to the first half of the larger one. Each of
    // the 5,000 words turns up about 40 times in 10,000 memories.
    std::minstd_rand random;
    for (int number = 0; number < count; ++number) {
        MemoryEntry entry{.id = std::to_string(number), .timestamp = 1'700'000'000, .score = 1};
        for (int word = 0; word < 20; ++word) entry.content += fmt::format("word{} ", random() % 5000);
        must(memory_table::store(connection, entry));
    }
    must(transaction.commit());
}

Task<> recall_once(std::shared_ptr<SqliteMemoryBackend> memory) {
    must(co_await memory->recall({.text = "word1 word2 word3", .limit = 3}));
}

Task<double> recall_milliseconds(Path file, int count) {
    const auto memory = must(co_await open_memory_db(file));
    fill(file, count);
    co_return co_await median_milliseconds(runs, [&] { return recall_once(memory); });
}

Task<> print_with_shell() {
    // Reads the `large.db` that the second recall measurement has filled, so it must run after
    // that. The shell still formats each row, but the text goes nowhere.
    const auto shell = must(co_await run_process(
        {.program = "sqlite3",
         .arguments = {"large.db", ".output /dev/null", "SELECT * FROM memory_entries"}}));
    if (!shell.status.success()) throw std::runtime_error(shell.error_output);
}

Task<Rows> measure_recall() {
    const double half = co_await recall_milliseconds("small.db", 5'000);
    const double whole = co_await recall_milliseconds("large.db", 10'000);
    const double shell = co_await median_milliseconds(runs, print_with_shell);
    // Linear growth gives a ratio of about 1 in the second row: 4 ms for half and 9 ms for the
    // whole make 9 / 8, or 1.13. Quadratic growth would give about 2 and miss.
    co_return Rows{
        {"recall over 10,000 memories", whole, "sqlite3 printing them", shell, "ms", at_most(3)},
        {"recall over 10,000 memories", whole, "twice that over 5,000", 2 * half, "ms", at_most(1.25)}};
}

const Benchmark recall("recall", measure_recall);

}  // namespace
}  // namespace orva::bench
