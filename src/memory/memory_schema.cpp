#include "memory/memory_schema.h"

#include "platform/files.h"
#include "support/log.h"

namespace orva {
namespace {

// The command line's export and import work on the file while the daemon has it open.
constexpr std::chrono::seconds busy_timeout{5};

constexpr auto create_table = R"(
    CREATE TABLE IF NOT EXISTS memory_entries (
        id TEXT PRIMARY KEY,
        kind TEXT NOT NULL,
        content TEXT NOT NULL,
        metadata_json TEXT NOT NULL DEFAULT '{}',
        timestamp INTEGER NOT NULL,
        score REAL NOT NULL DEFAULT 0.0,
        embedding TEXT NOT NULL DEFAULT '[]',
        owner TEXT
    );
    CREATE INDEX IF NOT EXISTS idx_memory_kind ON memory_entries(kind);
    CREATE INDEX IF NOT EXISTS idx_memory_score ON memory_entries(score DESC);
)";

sqlite::Result<> set_pragmas(sqlite::Connection& connection) {
    TRY(connection.set_busy_timeout(busy_timeout));
    return connection.execute_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
}

void add_missing_column(sqlite::Connection& connection, std::string_view name, std::string_view type) {
    // A check that fails counts as "missing". If the column is there after all, SQLite refuses the
    // duplicate and the refusal is merely logged.
    if (connection.has_column("memory_entries", name).value_or(false)) return;
    const auto added =
        connection.execute_script(fmt::format("ALTER TABLE memory_entries ADD COLUMN {} {}", name, type));
    if (!added) log_error("[memory] migration failed ({} column): {}", name, added.error());
}

sqlite::Result<> create_schema(sqlite::Connection& connection) {
    TRY(connection.execute_script(create_table));
    add_missing_column(connection, "embedding", "TEXT NOT NULL DEFAULT '[]'");
    add_missing_column(connection, "owner", "TEXT");
    // Kept out of `create_table`, which leaves an older table as it is: there `owner` exists only
    // after the step above. If that step failed, this statement fails too, and with it the
    // opening.
    return connection.execute_script("CREATE INDEX IF NOT EXISTS idx_memory_owner ON memory_entries(owner)");
}

}  // namespace

Result<sqlite::Connection> connect_to_memory_db(const Path& path) {
    const auto cannot_open = [&](const auto& error) {
        return fmt::format("Failed to open SQLite memory db at '{}': {}", path, error);
    };
    TRY(create_folders(path.parent_path()).map_error(cannot_open));
    auto connection = TRY(sqlite::Connection::open(path).map_error(cannot_open));
    if (auto set = set_pragmas(connection); !set)
        return fail("Failed to set SQLite pragmas: {}", set.error());
    if (auto created = create_schema(connection); !created) {
        return fail("Failed to create memory schema: {}", created.error());
    }
    return connection;
}

}  // namespace orva
