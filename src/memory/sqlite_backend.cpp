/*
 * Turns each call on the backend into a job for its database: the method moves its arguments into
 * a closure, and the closure later calls the function of the same name in `memory_table` with the
 * connection. The methods are plain functions that return the job's task without waiting for it.
 * Opening connects and prepares the schema on the blocking pool first, then gives the connection
 * to a new backend.
 */
#include "memory/sqlite_backend.h"

#include "memory/memory_schema.h"
#include "memory/memory_table.h"

namespace orva {
namespace {

/// Runs `statement(connection, arguments...)` when the database's turn comes.
template <class Statement, class... Arguments>
auto run(const Database& database, Statement statement, Arguments... arguments) {
    // The closure owns its arguments because it may run after the calling method has returned;
    // references to that method's parameters would dangle by then.
    return database.run([statement, ... arguments = std::move(arguments)](sqlite::Connection& connection) {
        // A captured `std::string` becomes a `std::string_view` here where the statement takes
        // one. The view points into the closure, which outlives the call.
        return statement(connection, arguments...);
    });
}

}  // namespace

Task<MemoryResult<>> SqliteMemoryBackend::store(MemoryEntry entry) {
    return run(database_, memory_table::store, std::move(entry));
}

Task<MemoryResult<std::vector<ScoredMemory>>> SqliteMemoryBackend::recall(RecallQuery query) {
    return run(database_, memory_table::recall, std::move(query));
}

Task<MemoryResult<>> SqliteMemoryBackend::store_over(MemoryEntry entry, Inheritance inherit) {
    // Reading, inheriting and writing travel as one job, so `inherit` runs where the statement
    // does, not in the caller. It should rely on nothing but its two arguments and what it owns.
    return run(database_, memory_table::store_over, std::move(entry), std::move(inherit));
}

Task<MemoryResult<bool>> SqliteMemoryBackend::forget(std::string id) {
    return run(database_, memory_table::forget, std::move(id));
}

Task<MemoryResult<std::vector<MemoryEntry>>> SqliteMemoryBackend::list_all() {
    return run(database_, memory_table::list_all);
}

Task<MemoryResult<std::vector<MemoryEntry>>> SqliteMemoryBackend::list_visible_to(
    std::optional<std::string> owner) {
    return run(database_, memory_table::list_visible_to, std::move(owner));
}

Task<MemoryResult<bool>> SqliteMemoryBackend::forget_visible(std::string id,
                                                             std::optional<std::string> owner) {
    return run(database_, memory_table::forget_visible, std::move(id), std::move(owner));
}

Task<MemoryResult<std::vector<MemoryEntry>>> SqliteMemoryBackend::recent(std::size_t limit) {
    return run(database_, memory_table::recent, limit);
}

Task<MemoryResult<std::vector<MemoryEntry>>> SqliteMemoryBackend::top(std::optional<MemoryKind> kind,
                                                                      std::size_t limit) {
    return run(database_, memory_table::top, kind, limit);
}

Task<MemoryResult<std::vector<MemoryEntry>>> SqliteMemoryBackend::search(std::string text,
                                                                         std::size_t limit) {
    return run(database_, memory_table::search, std::move(text), limit);
}

Task<MemoryResult<std::optional<float>>> SqliteMemoryBackend::record_hit(std::string id) {
    return run(database_, memory_table::record_hit, std::move(id));
}

Task<MemoryResult<Json>> SqliteMemoryBackend::metrics() {
    return run(database_, memory_table::metrics);
}

Task<Result<std::shared_ptr<SqliteMemoryBackend>>> open_memory_db(Path path) {
    // Creating folders and upgrading the table touch the disk, so they stay off the calling
    // thread. If they fail, the error is returned and no backend is made.
    auto connection = CO_TRY(co_await blocking([path] { return connect_to_memory_db(path); }));
    co_return std::make_shared<SqliteMemoryBackend>(std::move(connection));
}

}  // namespace orva
