#include "bridge/handlers/session_command.h"

#include "bridge/front_end_events.h"
#include "support/text.h"

namespace orva {
namespace {

/// All or nothing, unlike `percent_decode`: a command that ends inside an escape, or whose bytes would not
/// be UTF-8, was never encoded.
std::optional<std::string> decode_command(std::string_view command) {
    std::string decoded;
    while (const auto halves = split_once(command, "%")) {
        const auto [plain, escaped] = *halves;
        if (escaped.size() < 2) return std::nullopt;
        const std::string_view digits = escaped.substr(0, 2);
        const auto byte = parse_integer<std::uint8_t>(digits, 16);
        decoded += plain;
        decoded += byte ? std::string(1, static_cast<char>(*byte)) : fmt::format("%{}", digits);
        command = escaped.substr(2);
    }
    decoded += command;
    if (!is_valid_utf8(decoded)) return std::nullopt;
    return decoded;
}

Json notice(std::string_view type, std::string_view content) {
    return {{"type", type}, {"content", content}};
}

Task<ApiResult<>> set_title(BridgeState& state, SessionInfo session, std::string title) {
    if (title.empty()) co_return notice("error", "Usage: /title <session title>");
    CO_TRY((co_await state.session_manager.set_session_title(session.id, title)).map_error(to_api_error));
    state.sync_trigger();
    state.event_bus().publish_event(session_updated_event({{"id", session.id}, {"title", title}}),
                                    session.owner_key);
    co_return Json{{"type", "title_set"}, {"title", title}};
}

ApiResult<> set_temperature(BridgeState& state, const std::string& id, std::string_view number) {
    const auto temperature = static_cast<float>(parse_float(number).value_or(-1));
    if (temperature < 0 || temperature > 2) return notice("error", "Usage: /temperature <0.0-2.0>");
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

    const std::string command = decode_command(typed).value_or(typed);
    const std::string_view name = strip_prefix(command, "/").value_or(command);
    if (name == "title") co_return co_await set_title(state, session, std::string(trim(args)));
    if (name == "temperature") co_return set_temperature(state, *id, trim(args));
    if (name == "clear") co_return notice("info", "Clear not yet implemented. Start a new session instead.");
    co_return co_await run_as_prompt(state, *id, args.empty() ? command : command + " " + args);
}

}  // namespace orva
