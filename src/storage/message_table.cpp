/*
 * Translates between `Message` and its row. Reading selects a session's rows, decodes them one by
 * one and finishes each with `as_read_back`, while writing stores the message without that step. A
 * caller that keeps a message it has just appended therefore has to pass it through `as_read_back`
 * to hold what a later read would give.
 */
#include "storage/message_table.h"

#include "storage/sqlite_error.h"
#include "support/log.h"

namespace orva::message_table {
namespace {

constexpr std::string_view no_tool_calls = "[]";

Role decode_role(std::string_view name) {
    // A role that this build doesn't know costs the message its role but not the session its
    // history.
    if (const auto role = parse_role(name)) return *role;
    log_error("SQLiteStorage: unknown role '{}' in stored message, mapping to Role::Error (non-fatal)", name);
    return Role::Error;
}

CoreResult<std::optional<std::vector<ToolCall>>> decode_tool_calls(std::string_view text) {
    // The column's default text means no calls, so the usual row skips the JSON parser. An empty
    // list spelled in another way, such as "[ ]", is parsed and then dropped by `as_read_back`.
    if (text == no_tool_calls) return std::nullopt;
    auto calls = read_record<std::vector<ToolCall>>(text);
    if (!calls) {
        return fail(CoreError{"PARSE_ERROR",
                              fmt::format("Corrupt tool_calls JSON in stored message: {}", calls.error())});
    }
    return *std::move(calls);
}

CoreResult<Message> decode_message_row(const sqlite::Statement& row) {
    Message message;
    std::string role;
    // This view refers to the statement's current row, so it has to be decoded before the next
    // step.
    std::string_view tool_calls;
    std::optional<std::string> call_id;
    std::optional<std::int64_t> tokens;
    TRY(or_report(row.read(role, message.content, message.reasoning, tool_calls, call_id, tokens),
                  "Failed to read message row"));

    message.role = decode_role(role);
    message.tool_calls = TRY(decode_tool_calls(tool_calls));
    message.tool_call_id = std::move(call_id);
    // A NULL count leaves `tokens` unset, which differs from a stored zero.
    if (tokens) message.tokens = static_cast<std::uint32_t>(*tokens);
    return as_read_back(std::move(message));
}

}  // namespace

Message as_read_back(Message message) {
    if (message.tool_calls && message.tool_calls->empty()) message.tool_calls.reset();
    if (message.role == Role::Tool) {
        message.tool_call_id = message.tool_call_id.value_or("");
    } else if (message.role != Role::Assistant) {
        message.tool_call_id.reset();
    }
    return message;
}

CoreResult<std::vector<Message>> read(sqlite::Connection& db, std::string_view session_id) {
    // The ids grow with each insert, so ordering by them gives the order of appending.
    auto rows = TRY(or_report(db.prepare("SELECT role, content, reasoning, tool_calls, tool_call_id, tokens "
                                         "FROM messages WHERE session_id = ?1 ORDER BY id"),
                              "Failed to prepare message query"));
    TRY(or_report(rows.bind({session_id}), "Failed to query messages"));

    std::vector<Message> messages;
    while (TRY(or_report(rows.step(), "Failed to read message row"))) {
        messages.push_back(TRY(decode_message_row(rows)));
    }
    return messages;
}

sqlite::Result<> append(sqlite::Connection& db, std::string_view session_id, const Message& message) {
    // The column is NOT NULL, so a message without a list of calls is stored as the default text
    // and not as NULL.
    const std::string tool_calls =
        message.tool_calls ? to_text(*message.tool_calls) : std::string(no_tool_calls);
    TRY(db.execute(
        "INSERT INTO messages (session_id, role, content, reasoning, tool_calls, tool_call_id, tokens) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {session_id, role_name(message.role), message.content, message.reasoning, tool_calls,
         message.tool_call_id, message.tokens}));
    return {};
}

// Deletes only the messages. The session's row and its update time stay, and a session without
// messages succeeds too.
sqlite::Result<> clear(sqlite::Connection& db, std::string_view session_id) {
    TRY(db.execute("DELETE FROM messages WHERE session_id = ?1", {session_id}));
    return {};
}

}  // namespace orva::message_table
