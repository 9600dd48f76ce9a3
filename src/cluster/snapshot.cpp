#include "cluster/snapshot.h"

#include <thread>

#include "cluster/session_merge.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "storage/sqlite.h"
#include "support/log.h"
#include "support/random.h"

namespace orva {
namespace {

constexpr int checkpoint_tries = 5;
constexpr Duration checkpoint_pause = 200ms;
constexpr Duration checkpoint_busy_timeout = 5s;

struct Checkpoint {
    std::int64_t busy = 0;
    std::int64_t log = 0;
    std::int64_t checkpointed = 0;
};

sqlite::Result<Checkpoint> try_checkpoint(sqlite::Connection& db) {
    auto row = TRY(db.query("PRAGMA wal_checkpoint(TRUNCATE)"));
    TRY(row.step());
    Checkpoint outcome;
    TRY(row.read(outcome.busy, outcome.log, outcome.checkpointed));
    return outcome;
}

void checkpoint(sqlite::Connection& db) {
    std::ignore = db.set_busy_timeout(checkpoint_busy_timeout);
    for (int attempt = 1; attempt <= checkpoint_tries; ++attempt) {
        const auto outcome = try_checkpoint(db);
        if (!outcome) {
            log_error("[cluster] WARN: checkpoint WAL falló: {} — reintento {}/5", outcome.error(), attempt);
        } else if (outcome->busy != 0) {
            log_error("[cluster] WARN: checkpoint WAL busy={} (log={}) — reintento {}/5", outcome->busy,
                      outcome->log, attempt);
        } else {
            return log_error("[cluster] checkpoint WAL ok (log={}, checkpointed={})", outcome->log,
                             outcome->checkpointed);
        }
        std::this_thread::sleep_for(checkpoint_pause);
    }
    log_error("[cluster] WARN: checkpoint WAL NO completado — sirviendo db posiblemente incompleta");
}

/// Removes the files that SQLite keeps beside a database.
IoResult<> remove_companions(const Path& db_path) {
    for (const char* suffix : {"-wal", "-shm"}) {
        const auto removed = remove_file(Path(db_path) += suffix);
        if (!removed && !removed.error().not_found()) return removed;
    }
    return {};
}

/// A received database in a file of its own, which is gone when this ends. Every call blocks.
class IncomingDatabase {
public:
    explicit IncomingDatabase(const Path& folder)
        : path_(folder / fmt::format("orva-sync-incoming-{}-{}.db", current_process_id(), new_uuid())) {}
    IncomingDatabase(const IncomingDatabase&) = delete;
    IncomingDatabase& operator=(const IncomingDatabase&) = delete;

    ~IncomingDatabase() {
        store_.reset();
        std::ignore = remove_file(path_);
        std::ignore = remove_companions(path_);
    }

    Result<> open(std::string_view image) {
        const auto written = write_file_atomically(path_, image, {.access = Access::Private});
        if (!written) return fail("no se pudo escribir {}: {}", path_, written.error());
        auto opened = sqlite_storage_open({.path = path_});
        if (!opened) return fail("la DB recibida no es válida: {}", opened.error());
        store_ = *std::move(opened);
        return {};
    }

    SessionStorage& store() const { return *store_; }

    Result<> move_over(const Path& db_path) {
        store_.reset();
        // The old log would be replayed into the new file.
        TRY(remove_companions(db_path));
        TRY(rename_replacing(path_, db_path));
        return {};
    }

private:
    Path path_;
    std::shared_ptr<SessionStorage> store_;
};

}  // namespace

Result<std::string> read_database_image(const Path& db_path) {
    auto db = sqlite::Connection::open(db_path);
    if (!db) {
        log_error("[cluster] WARN: no se pudo abrir {} para checkpoint", db_path);
        return TRY(read_file(db_path));
    }
    checkpoint(*db);
    // Not by reading the file: another checkpoint could tear the copy, and on POSIX closing the file would
    // release the locks that the session store holds on it.
    return db->serialize().map_error([](const sqlite::Error& error) { return error.message; });
}

Task<Result<SyncItems>> read_news_in_image(std::string image, SessionStorage& ours) {
    auto incoming = std::make_shared<IncomingDatabase>(system_temporary_folder());
    CO_TRY(co_await blocking([incoming, image = std::move(image)] { return incoming->open(image); }));
    auto items = co_await read_news(incoming->store(), ours);
    co_await blocking([last = std::move(incoming)]() mutable { last.reset(); });
    if (!items) co_return fail(fmt::format("{}", items.error()));
    co_return *std::move(items);
}

Result<> install_database_image(const Path& db_path, std::string_view image) {
    IncomingDatabase incoming(db_path.parent_path());
    TRY(incoming.open(image));
    return incoming.move_over(db_path);
}

}  // namespace orva
