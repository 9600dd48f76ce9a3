#include "bridge/handlers/session_history.h"

#include "async/blocking.h"
#include "support/log.h"
#include "tools/file_changes.h"
#include "tools/revert_edit.h"

namespace orva {
namespace {

Json message_to_json(const Message& message) {
    Json calls;
    if (message.tool_calls) {
        calls = Json::array();
        for (const ToolCall& call : *message.tool_calls) {
            calls.push_back({{"arguments", call.arguments}, {"id", call.id}, {"name", call.name}});
        }
    }
    return {{"content", message.content},           {"reasoning", message.reasoning},
            {"role", role_name(message.role)},      {"tokens", message.tokens},
            {"tool_call_id", message.tool_call_id}, {"tool_calls", std::move(calls)}};
}

Response messages_response(const std::vector<Message>& messages) {
    Json list = Json::array();
    for (const Message& message : messages) list.push_back(message_to_json(message));
    return json_response(200, list);
}

Task<std::optional<std::vector<Message>>> readable_messages(BridgeState& state, const AuthIdentity& caller,
                                                            const std::string& id) {
    if (!may_read_session(state, caller, id)) co_return std::nullopt;
    co_return co_await load_session_messages(state, id);
}

ApiError revert_error(RevertFailure failure) {
    using enum RevertFailure::Kind;
    switch (failure.kind) {
    case NothingToRevert: return {std::move(failure.message), "NOTHING_TO_REVERT", 400};
    case NotReversible: return {std::move(failure.message), "NOT_REVERSIBLE", 400};
    case AlreadyModified: return {std::move(failure.message), "ALREADY_MODIFIED", 400};
    case ReadFailed: return {std::move(failure.message), "READ_FAILED", 500};
    case WriteFailed: break;
    }
    return {std::move(failure.message), "WRITE_FAILED", 500};
}

}  // namespace

Task<ApiResult<Response>> get_session_messages(BridgeState& state, AuthIdentity caller, PathParam id) {
    auto messages = co_await readable_messages(state, caller, *id);
    if (!messages) co_return fail(session_not_found(unknown_session::id_quoted, *id));
    co_return co_await blocking([messages = *std::move(messages)] { return messages_response(messages); });
}

Task<Response> get_session_diff(BridgeState& state, AuthIdentity caller, PathParam id) {
    auto messages = (co_await readable_messages(state, caller, *id)).value_or(std::vector<Message>());
    co_return co_await blocking(
        [messages = std::move(messages)] { return json_response(200, list_file_changes(messages)); });
}

Task<Json> get_session_todo(BridgeState& state, AuthIdentity caller, PathParam id) {
    if (!may_read_session(state, caller, *id)) co_return Json::array();
    Json todos = state.runtime().todos.get(*id);
    const auto& storage = state.session_manager.storage();
    if (!todos.empty() || !storage) co_return todos;

    Json stored = parse_json((co_await storage->get_todos(*id)).value_or("")).value_or(Json());
    co_return stored.is_array() ? std::move(stored) : Json::array();
}

Task<ApiResult<>> revert_session(BridgeState& state, AuthIdentity caller, PathParam id, TextBody) {
    std::optional<std::vector<Message>> messages;
    if (co_await owns_session(state, caller, *id)) messages = co_await load_session_messages(state, *id);
    if (!messages) co_return fail(session_not_found(unknown_session::id_inside, *id));
    // No tool ever ran for a guest, who could only have posted the report of an edit itself.
    if (caller.kind == AuthIdentity::Kind::Guest) messages->clear();

    const auto file = co_await revert_last_edit(*std::move(messages));
    if (!file) co_return fail(revert_error(file.error()));
    state.sync_trigger();
    co_return Json{{"details", "Inversa del último edit aplicada (new_string → old_string)"},
                   {"file", *file},
                   {"session_id", *id},
                   {"status", "reverted"}};
}

ApiResult<> unrevert_session(BridgeState& state, AuthIdentity caller, PathParam id, TextBody) {
    log_error("[bridge] unrevert_session called for {} — requires checkpoint support", *id);
    TRY(find_owned_session(state, caller, *id, unknown_session::id_inside));
    // No checkpoint is kept, so nothing could be restored.
    return fail(ApiError{"Unrevert not implemented", "NOT_IMPLEMENTED", 501});
}

}  // namespace orva
