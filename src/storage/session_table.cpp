/*
 * Maps a `SessionConfig` with its times, counters and status onto a row of `sessions`. Reads go
 * through `select_rows` and `next_row`, which leave the times as text, so that a caller can choose
 * between failing on a bad one and skipping the session. Most changes stamp the row through
 * `change_stamp`, but status, provider and metadata leave the update time alone. Nothing here
 * opens a transaction, so functions that read before they write rely on the caller's.
 */
#include "storage/session_table.h"

#include "storage/sqlite_error.h"
#include "support/log.h"

namespace orva::session_table {
namespace {

using Metadata = std::map<std::string, std::string>;

// What has no column of its own is kept in the metadata, as JSON text.
constexpr const char* agent_key = "__orva_agent";
constexpr const char* allowed_tools_key = "__orva_allowed_tools";

std::string now_text() {
    return format_utc_timestamp(current_timestamp());
}

/// The stamp of a change made here, whose time is the parameter `now`: that time, or just after the session's
/// last stamp when that is later, so that a copy stamped by a clock ahead of ours never outlasts the change.
std::string change_stamp(std::string_view now) {
    // With a last stamp of 12:00:05.000 and a clock at 12:00:03.000, the new stamp is
    // 12:00:05.001. The times are compared as text, which works because both have the same fixed
    // layout. The two-argument MAX gives NULL if either side is NULL, as `strftime` is for an
    // unreadable time, so COALESCE puts in an empty text, which loses to `now`.
    return fmt::format("MAX({}, COALESCE(strftime('%Y-%m-%dT%H:%M:%fZ', updated_at, '+0.001 seconds'), ''))",
                       now);
}

std::string encode_metadata(const SessionConfig& config) {
    Metadata metadata = config.metadata;
    metadata[agent_key] = to_text(config.agent);
    // Default settings are stored as a missing entry. The erase matters for a config that was
    // loaded earlier: its metadata still holds the old entry, which would otherwise come back on
    // the next read.
    if (config.tool_settings == ToolSettings{}) {
        metadata.erase(allowed_tools_key);
    } else {
        metadata[allowed_tools_key] = to_text(config.tool_settings.allowed_tools);
    }
    return to_text(metadata);
}

Metadata decode_metadata(std::string_view text) {
    // Unreadable metadata gives an empty map, so the session itself can still be loaded.
    return read_record<Metadata>(text).value_or(Metadata{});
}

/// Leaves `target` as it is when the entry is missing or unreadable.
template <class T>
void decode_entry(const Metadata& metadata, const char* key, T& target) {
    const auto entry = metadata.find(key);
    if (entry == metadata.end()) return;
    if (auto value = read_record<T>(entry->second)) target = *std::move(value);
}

/// A session whose times are still text.
struct Row {
    StoredSession session;
    std::string created_at;
    std::string updated_at;
};

std::string select_rows(std::string_view clause) {
    // The columns are read by position, so their order has to match the arguments of `rows.read`
    // in `next_row`.
    return fmt::format("SELECT id, agent_id, title, system_prompt, model, provider, max_tool_calls, "
                       "max_total_tokens, disable_auto_summarize, metadata, total_tokens_used, "
                       "tool_calls_count, created_at, updated_at, status FROM sessions {}",
                       clause);
}

/// The next row of a `select_rows` query.
sqlite::Result<std::optional<Row>> next_row(sqlite::Statement& rows) {
    if (!TRY(rows.step())) return std::nullopt;

    Row row;
    SessionConfig& config = row.session.config;
    std::string agent_id;
    // Valid only while the statement stands on this row, so it is decoded before returning.
    std::string_view metadata;
    std::int64_t max_tool_calls = 0;
    std::int64_t max_total_tokens = 0;
    std::int64_t disable_auto_summarize = 0;
    TRY(rows.read(config.id, agent_id, config.title, config.system_prompt, config.provider_config.model,
                  config.provider_config.provider, max_tool_calls, max_total_tokens, disable_auto_summarize,
                  metadata, row.session.total_tokens_used, row.session.tool_calls_count, row.created_at,
                  row.updated_at, row.session.status));

    config.max_tool_calls = static_cast<std::uint64_t>(max_tool_calls);
    config.max_total_tokens = static_cast<std::uint64_t>(max_total_tokens);
    config.disable_auto_summarize = disable_auto_summarize != 0;
    // The decoded entries also stay in the map, so `set_metadata` can write the map back without
    // losing the agent or the allowed tools.
    config.metadata = decode_metadata(metadata);
    decode_entry(config.metadata, allowed_tools_key, config.tool_settings.allowed_tools);
    decode_entry(config.metadata, agent_key, config.agent);
    // This has to follow `decode_entry`, which replaces the agent as a whole. The id in the column
    // thus wins over the one in the JSON, and is there even when the JSON entry is missing.
    config.agent.id = std::move(agent_id);
    return row;
}

std::optional<Timestamp> time_or_warn(const Row& row, std::string_view column, std::string_view text) {
    const auto time = parse_iso8601_timestamp(text);
    if (time) return *time;
    log_error("SQLiteStorage: skipping session '{}' (bad {} '{}'): {}", row.session.config.id, column, text,
              time.error());
    return std::nullopt;
}

}  // namespace

// Also used by callers to compare against, so an error for an unknown id should be built here and
// not by hand.
CoreError not_found(std::string_view id) {
    return {"SESSION_NOT_FOUND", fmt::format("Session '{}' not found", id)};
}

// A new row starts with zero counters and with one time, ?11, for both creation and update. The
// conflict branch doesn't name the counters or the creation time, so an existing session keeps
// them.
CoreResult<> write(sqlite::Connection& db, const SessionConfig& config) {
    constexpr std::string_view upsert = R"(
        INSERT INTO sessions (id, agent_id, title, system_prompt, model, provider, max_tool_calls,
            max_total_tokens, disable_auto_summarize, metadata, total_tokens_used, tool_calls_count, status,
            created_at, updated_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0, 0, 'idle', ?11, ?11)
        ON CONFLICT(id) DO UPDATE SET
            agent_id=excluded.agent_id, title=excluded.title, system_prompt=excluded.system_prompt,
            model=excluded.model, provider=excluded.provider, max_tool_calls=excluded.max_tool_calls,
            max_total_tokens=excluded.max_total_tokens,
            disable_auto_summarize=excluded.disable_auto_summarize, metadata=excluded.metadata,
            status=excluded.status, updated_at={})";
    const auto written = db.execute(
        fmt::format(upsert, change_stamp("excluded.updated_at")),
        {config.id, config.agent.id, config.title, config.system_prompt, config.provider_config.model,
         config.provider_config.provider, config.max_tool_calls, config.max_total_tokens,
         config.disable_auto_summarize, encode_metadata(config), now_text()});
    TRY(or_report(written, "Failed to create session"));
    return {};
}

CoreResult<StoredSession> read(sqlite::Connection& db, std::string_view id) {
    constexpr std::string_view context = "Failed to load session";
    auto rows = TRY(or_report(db.query(select_rows("WHERE id = ?1"), {id}), context));
    auto row = TRY(or_report(next_row(rows), context));
    if (!row) return fail(not_found(id));
    // A bad time fails the load of a single session, whereas `read_all` leaves that session out
    // and goes on.
    row->session.created_at = TRY(parse_iso8601_timestamp(row->created_at));
    row->session.updated_at = TRY(parse_iso8601_timestamp(row->updated_at));
    return std::move(row->session);
}

CoreResult<std::vector<StoredSession>> read_all(sqlite::Connection& db) {
    auto rows =
        TRY(or_report(db.prepare(select_rows("ORDER BY created_at DESC")), "Failed to list sessions"));
    std::vector<StoredSession> sessions;
    // The loop ends at the first empty row. A row that can't be read at all fails the whole
    // listing, unlike one with a bad time.
    while (auto row = TRY(or_report(next_row(rows), "Failed to read session row"))) {
        const auto created_at = time_or_warn(*row, "created_at", row->created_at);
        if (!created_at) continue;
        const auto updated_at = time_or_warn(*row, "updated_at", row->updated_at);
        if (!updated_at) continue;
        row->session.created_at = *created_at;
        row->session.updated_at = *updated_at;
        sessions.push_back(std::move(row->session));
    }
    return sessions;
}

CoreResult<SessionTimes> read_times(sqlite::Connection& db, std::string_view id) {
    constexpr std::string_view context = "Failed to read session times";
    auto rows =
        TRY(or_report(db.query("SELECT created_at, updated_at FROM sessions WHERE id = ?1", {id}), context));
    if (!TRY(or_report(rows.step(), context))) return fail(not_found(id));
    std::string_view created_at;
    std::string_view updated_at;
    TRY(or_report(rows.read(created_at, updated_at), context));
    // Both views are parsed while `rows` still holds the row they point into.
    return SessionTimes{TRY(parse_iso8601_timestamp(created_at)), TRY(parse_iso8601_timestamp(updated_at))};
}

CoreResult<> set_title(sqlite::Connection& db, std::string_view id, std::string_view title) {
    const auto changed = db.execute(
        fmt::format("UPDATE sessions SET title = ?1, updated_at = {} WHERE id = ?3", change_stamp("?2")),
        {title, now_text(), id});
    // An update that matches no row isn't an error for SQLite, so the number of changed rows tells
    // whether the session exists.
    if (TRY(or_report(changed, "Failed to update session title")) == 0) return fail(not_found(id));
    return {};
}

// The number of changed rows isn't looked at, so an unknown id succeeds.
CoreResult<> set_status(sqlite::Connection& db, std::string_view id, std::string_view status) {
    TRY(or_report(db.execute("UPDATE sessions SET status = ?1 WHERE id = ?2", {status, id}),
                  "Failed to update session status"));
    return {};
}

CoreResult<> set_provider(sqlite::Connection& db, std::string_view id, const ProviderConfig& provider) {
    TRY(or_report(db.execute("UPDATE sessions SET provider = ?1, model = ?2 WHERE id = ?3",
                             {provider.provider, provider.model, id}),
                  "Failed to update session provider"));
    return {};
}

CoreResult<> set_metadata(sqlite::Connection& db, std::string_view id, const std::string& key,
                          const std::string& value) {
    // An unknown id fails here, before the update. The map has to be read and written in one
    // transaction, or a change made in between would be lost.
    Metadata metadata = TRY(read(db, id)).config.metadata;
    metadata[key] = value;
    TRY(or_report(db.execute("UPDATE sessions SET metadata = ?1 WHERE id = ?2", {to_text(metadata), id}),
                  "Failed to update session metadata"));
    return {};
}

// Stores the text as given, without the comparison in `change_stamp`, so the time can also move
// backwards. A merge needs this to keep the time of the incoming copy.
sqlite::Result<> set_updated_at(sqlite::Connection& db, std::string_view id, std::string_view timestamp) {
    TRY(db.execute("UPDATE sessions SET updated_at = ?1 WHERE id = ?2", {timestamp, id}));
    return {};
}

// An unknown id changes no row and still succeeds, so callers that care have to find out in
// another way, as `read_times` does.
sqlite::Result<> mark_updated(sqlite::Connection& db, std::string_view id) {
    TRY(db.execute(fmt::format("UPDATE sessions SET updated_at = {} WHERE id = ?2", change_stamp("?1")),
                   {now_text(), id}));
    return {};
}

}  // namespace orva::session_table
