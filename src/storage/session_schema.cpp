#include "storage/session_schema.h"

#include "support/log.h"

namespace orva {
namespace {

// Auto-vacuum comes first: SQLite ignores it once the switch to WAL has written the file's header.
constexpr const char* pragmas =
    "PRAGMA auto_vacuum=INCREMENTAL; PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;";

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    agent_id TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    system_prompt TEXT NOT NULL DEFAULT '',
    model TEXT NOT NULL,
    provider TEXT NOT NULL DEFAULT 'opencode',
    max_tool_calls INTEGER NOT NULL DEFAULT 20,
    max_total_tokens INTEGER NOT NULL DEFAULT 40000,
    disable_auto_summarize INTEGER NOT NULL DEFAULT 0,
    total_tokens_used INTEGER NOT NULL DEFAULT 0,
    tool_calls_count INTEGER NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'completed',
    metadata TEXT NOT NULL DEFAULT '{}',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL,
    role TEXT NOT NULL,
    content TEXT NOT NULL DEFAULT '',
    reasoning TEXT NOT NULL DEFAULT '',
    tool_calls TEXT NOT NULL DEFAULT '[]',
    tool_call_id TEXT,
    tokens INTEGER,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_messages_session
    ON messages(session_id, id);
CREATE TABLE IF NOT EXISTS session_todos (
    session_id  TEXT PRIMARY KEY,
    todos_json  TEXT NOT NULL DEFAULT '[]',
    updated_at  TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (session_id) REFERENCES sessions(id) ON DELETE CASCADE
);
)";

/// A column that older files lack.
struct Migration {
    const char* table;
    const char* column;
    const char* statement;
};

// A NOT NULL column needs a default here, because SQLite can't otherwise add it to a table with
// rows.
constexpr Migration migrations[] = {
    {"sessions", "status", "ALTER TABLE sessions ADD COLUMN status TEXT NOT NULL DEFAULT 'completed'"},
    {"messages", "tokens", "ALTER TABLE messages ADD COLUMN tokens INTEGER"},
};

void migrate(sqlite::Connection& connection, const Migration& migration) {
    // A failed look-up counts as if the column were there, so the table is altered only when the
    // column is known to be missing.
    if (connection.has_column(migration.table, migration.column).value_or(true)) return;
    if (const auto altered = connection.execute_script(migration.statement); !altered) {
        log_error("SQLiteStorage: migration failed ({}): {}", migration.statement, altered.error());
    }
}

}  // namespace

CoreResult<sqlite::Connection> open_session_database(const Path& path,
                                                     std::chrono::milliseconds busy_timeout) {
    const auto cannot = [&path](const char* code, const char* action) {
        // The inner lambda outlives the call that made it, so it copies `code` and `action`.
        // `path` can stay a reference, as it lasts for the whole opening.
        return [=, &path](const sqlite::Error& error) {
            return CoreError{code, fmt::format("SQLiteStorage: can't {} '{}': {}", action, path, error)};
        };
    };
    auto connection = TRY(sqlite::Connection::open(path).map_error(cannot("DB_OPEN", "open")));
    // The timeout comes before the first statements that may need a lock, so that they wait for
    // another connection instead of failing at once.
    TRY(connection.set_busy_timeout(busy_timeout).map_error(cannot("DB_PRAGMA", "set busy_timeout on")));
    TRY(connection.execute_script(pragmas).map_error(cannot("DB_PRAGMA", "set pragmas on")));
    TRY(connection.execute_script(schema).map_error(cannot("DB_SCHEMA", "create schema on")));
    // The tables have to exist by now, since ALTER TABLE can't create them.
    for (const Migration& migration : migrations) migrate(connection, migration);
    // Gives back at most 4096 pages, which bounds the time an opening takes: of 10000 free pages,
    // 5904 are left for later ones. A failure costs only disk space and is ignored.
    std::ignore = connection.execute_script("PRAGMA incremental_vacuum(4096);");
    return connection;
}

}  // namespace orva
