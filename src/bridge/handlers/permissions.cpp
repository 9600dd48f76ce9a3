#include "bridge/handlers/permissions.h"

#include "support/log.h"

namespace orva {
namespace {

struct Decision {
    bool approved = false;
    std::optional<std::string> tool_id;
    std::optional<std::string> session_id;
};

Decision read_decision(std::string_view text) {
    const Json body = parse_json(text).value_or(Json());
    return {.approved = bool_member(body, "approved").value_or(false),
            .tool_id = string_member(body, "tool_id"),
            .session_id = string_member(body, "session_id")};
}

std::string tagged_text(const std::optional<std::string>& text) {
    return text ? fmt::format("Some({:?})", *text) : "None";
}

Task<RuntimeResult<>> deliver(SessionManager& sessions, const Decision& decision, std::string_view id) {
    return sessions.decide_on_tool_call(
        decision.session_id.value(), decision.tool_id.value_or(std::string(unnamed_refusal_id)),
        decision.approved ? "Permission granted by user."
                          : fmt::format("Permission denied for request {}", id),
        !decision.approved);
}

}  // namespace

Json get_permissions(BridgeState& state, Query<WorkspaceQuery>) {
    return {{"require_confirmation", {"bash"}},
            {"dangerous_tools", {"bash"}},
            {"max_failures_per_tool", 5},
            {"active_sessions", state.session_manager.session_count()}};
}

Task<ApiResult<>> permission_reply(BridgeState& state, PathParam id, TextBody body) {
    const Decision decision = read_decision(*body);
    log_error("[bridge] Permission {} for {} (tool={}, session={})", decision.approved ? "GRANTED" : "DENIED",
              *id, tagged_text(decision.tool_id), tagged_text(decision.session_id));

    if (decision.approved && !(decision.session_id && decision.tool_id)) {
        co_return fail(api_error_bad_request("session_id and tool_id are required"));
    }
    if (decision.session_id) {
        const auto delivered = co_await deliver(state.session_manager, decision, *id);
        if (!delivered) co_return fail(to_api_error(delivered.error()));
    }
    co_return Json{{"permission_id", *id}, {"status", decision.approved ? "approved" : "denied"}};
}

}  // namespace orva
