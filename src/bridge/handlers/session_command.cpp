#include "bridge/handlers/session_command.h"

#include "bridge/front_end_events.h"
#include "runtime/slash_command.h"
#include "support/text.h"

namespace orva {
namespace {

Json notice(std::string_view type, std::string_view content) {
    return {{"type", type}, {"content", content}};
}

Task<ApiResult<>> set_title(BridgeState& state, SessionInfo session, std::string title) {
    CO_TRY((co_await state.session_manager.set_session_title(session.id, title)).map_error(to_api_error));
    state.sync_trigger();
    state.event_bus().publish_event(session_updated_event({{"id", session.id}, {"title", title}}),
                                    session.owner_key);
    co_return Json{{"type", "title_set"}, {"title", title}};
}

ApiResult<> set_temperature(BridgeState& state, const std::string& id, float temperature) {
    TRY(state.session_manager.apply_config_update(id, {.temperature = temperature}).map_error(to_api_error));
    state.sync_trigger();
    return Json{{"type", "temperature_set"}, {"temperature", temperature}};
}

Task<Json> run_as_prompt(BridgeState& state, std::string id, std::string prompt) {
    const auto answer = co_await state.session_manager.send_prompt_to_session(std::move(id), prompt);
    state.sync_trigger();
    co_return answer ? notice("sent", prompt) : notice("error", answer.error().message());
}

}  // namespace

Task<ApiResult<>> run_session_command(BridgeState& state, AuthIdentity caller, PathParam id, TextBody text) {
    const Json body = parse_json(*text).value_or(Json());
    const std::string typed = string_member(body, "command").value_or("");
    const std::string args = string_member(body, "args").value_or("");
    if (is_blank(typed)) co_return fail(ApiError{"Command cannot be empty", "EMPTY_COMMAND", 400});
    const SessionInfo session = CO_TRY(find_owned_session(state, caller, *id, unknown_session::id_last)).info;

    auto command = read_slash_command(typed, args);
    if (auto* title = std::get_if<slash_command::SetTitle>(&command))
        co_return co_await set_title(state, session, std::move(title->title));
    if (const auto* temperature = std::get_if<slash_command::SetTemperature>(&command))
        co_return set_temperature(state, *id, temperature->temperature);
    if (const auto* answer = std::get_if<slash_command::Notice>(&command))
        co_return notice(answer->type, answer->content);
    co_return co_await run_as_prompt(state, *id, std::move(std::get<slash_command::Prompt>(command).text));
}

}  // namespace orva
