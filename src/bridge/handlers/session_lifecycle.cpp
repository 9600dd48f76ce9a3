#include "bridge/handlers/session_lifecycle.h"

#include "bridge/agent_prompt.h"
#include "bridge/front_end_events.h"
#include "bridge/session_choices.h"
#include "bridge/session_json.h"
#include "bridge/session_prompt.h"
#include "core/provider_sharing.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

/// A blank body is the empty object. `rejection` opens the log line of one that is not JSON.
ApiResult<> parse_optional_body(std::string_view text, std::string_view rejection) {
    if (is_blank(text)) return Json::object();
    auto body = parse_json(text);
    if (body) return *std::move(body);
    log_error("[bridge] {}: {}", rejection, body.error());
    return fail(ApiError{"invalid JSON body: " + body.error(), "INVALID_JSON", 400});
}

ApiResult<void> check_provider(const BridgeState& state, const AuthIdentity& caller,
                               std::string_view provider) {
    const auto allowed =
        check_provider_shared(owner_key_for_identity(caller), provider, state.runtime().providers_shared);
    if (!allowed) return fail(ApiError{allowed.error(), "PROVIDER_NOT_SHARED", 403});
    return {};
}

bool is_user_state(const Json& value) {
    return value == "seen" || value == "completed" || value == "archived";
}

}  // namespace

Task<ApiResult<>> create_session(BridgeState& state, AuthIdentity caller, TextBody text) {
    const Json body = CO_TRY(parse_optional_body(*text, "create_session rejected invalid JSON body"));
    NewSession choices = read_session_choices(body, member(state.providers_config, "default"), state.agents);
    CO_TRY(check_provider(state, caller, choices.provider));
    choices.owner_key = owner_key_for_identity(caller);

    const auto workspace_id = read_workspace_id(body);
    SessionConfig config = session_config_for(choices);
    config.system_prompt =
        co_await build_agent_prompt(state, {.agent_id = choices.agent_id,
                                            .session_id = config.id,
                                            .owner_key = choices.owner_key,
                                            .workspace = project_folder(state, workspace_id)});
    const SessionInfo info =
        CO_TRY((co_await state.session_manager.create_session(config, workspace_id)).map_error(to_api_error));
    state.sync_trigger();

    const SessionState* live = state.session_manager.find_session(info.id);
    Json reply = session_to_json(info, config, live ? live->times : SessionTimes{});
    reply["tag"] = choices.tag;
    reply["workspaceID"] = workspace_id;
    co_return reply;
}

Task<ApiResult<>> update_session(BridgeState& state, AuthIdentity caller, PathParam id, TextBody text) {
    const Json body =
        CO_TRY(parse_optional_body(*text, "update_session rejected invalid JSON body for " + *id));
    const auto owner_key =
        CO_TRY(find_owned_session(state, caller, *id, unknown_session::id_inside)).info.owner_key;

    SessionManager& manager = state.session_manager;
    const Json& title = member(body, "title");
    const Json& mark = member(body, "user_state");
    if (title.is_string()) CO_TRY((co_await manager.set_session_title(*id, title)).map_error(to_api_error));
    if (is_user_state(mark)) {
        CO_TRY((co_await manager.set_session_metadata(*id, "user_state", mark)).map_error(to_api_error));
    }

    state.event_bus().publish_event(
        session_updated_event({{"id", *id}, {"time", member(body, "time")}, {"title", title}}), owner_key);
    if (title.is_string() || is_user_state(mark)) state.sync_trigger();
    co_return Json{{"ok", true}};
}

ApiResult<> update_session_config(BridgeState& state, AuthIdentity caller, PathParam id,
                                  JsonBody<ConfigUpdate> body) {
    log_error("[bridge] update_config for session {}", *id);
    TRY(find_owned_session(state, caller, *id).map_error(to_api_error));
    if (body->provider) TRY(check_provider(state, caller, *body->provider));
    TRY(state.session_manager.apply_config_update(*id, std::move(*body)).map_error(to_api_error));
    state.sync_trigger();
    return Json{{"status", "ok"}};
}

Task<ApiResult<>> destroy_session(BridgeState& state, AuthIdentity caller, PathParam id) {
    if (co_await owns_session(state, caller, *id)) {
        CO_TRY((co_await state.session_manager.destroy_session(*id)).map_error(to_api_error));
        state.sync_trigger();
    }
    co_return Json{{"status", "destroyed"}};
}

}  // namespace orva
