#include "cluster/snapshot.h"

#include <optional>
#include <thread>

#include "cluster/session_merge.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "storage/sqlite.h"
#include "support/log.h"
#include "support/random.h"
#include "support/text.h"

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

/// Where the names of a received database and of the files beside it begin; the receiver's process id
/// follows.
constexpr std::string_view incoming_prefix = "orva-sync-incoming-";

/// The process that received the database or file of the name `name`, if it is one.
std::optional<ProcessId> receiver_of(std::string_view name) {
    if (!name.starts_with(incoming_prefix)) return std::nullopt;
    name.remove_prefix(incoming_prefix.size());
    return parse_integer<ProcessId>(name.substr(0, name.find('-')));
}

/// A received database in a file of its own, which is gone when this ends. Every call blocks.
class IncomingDatabase {
public:
    explicit IncomingDatabase(const Path& folder)
        : path_(folder / fmt::format("{}{}-{}.db", incoming_prefix, current_process_id(), new_uuid())) {}
    IncomingDatabase(const IncomingDatabase&) = delete;
    IncomingDatabase& operator=(const IncomingDatabase&) = delete;

    ~IncomingDatabase() {
        store_.reset();
        std::ignore = remove_file(path_);
        std::ignore = remove_companions(path_);
    }

    Result<> open(std::string_view image) {
        // Through a temporary file whose name tells whose it is, as the database's own does.
        const auto written = write_file_atomically(
            path_, image, {.access = Access::Private, .temporary = Path(path_) += ".tmp"});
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
        // The next start is told to find it there, even after a power cut.
        TRY(flush_folder(db_path.parent_path()));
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

std::size_t remove_abandoned_incoming_databases(const Path& folder) {
    std::size_t removed = 0;
    for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
        const auto receiver = receiver_of(to_utf8(entry.name));
        if (!receiver || *receiver == current_process_id() || process_exists(*receiver)) continue;
        const Path path = folder / entry.name;
        // The temporary folder is everybody's.
        if (entry.kind == FileKind::File && belongs_to_this_user(path) && remove_file(path)) ++removed;
    }
    return removed;
}

Result<> install_database_image(const Path& db_path, std::string_view image) {
    IncomingDatabase incoming(db_path.parent_path());
    TRY(incoming.open(image));
    return incoming.move_over(db_path);
}

}  // namespace orva
