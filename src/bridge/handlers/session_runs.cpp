#include "bridge/handlers/session_runs.h"

#include "bridge/front_end_events.h"
#include "bridge/prompt_stream.h"
#include "bridge/session_prompt.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t prompt_event_capacity = 256;

struct Prompt {
    std::string text;
    bool refreshes_system_prompt = true;
};

ApiResult<Prompt> choose_prompt(PromptRequest request) {
    if (request.prompt) {
        if (request.prompt->empty()) return fail(ApiError{"prompt is required", "MISSING_PROMPT", 400});
        return Prompt{*std::move(request.prompt)};
    }
    if (!request.messages) {
        return fail(
            ApiError{"Either 'prompt' (string) or 'messages' (array) is required", "MISSING_MESSAGES", 400});
    }
    if (request.messages->empty()) return fail(ApiError{"messages array is empty", "EMPTY_MESSAGES", 400});
    return Prompt{.text = std::move(request.messages->back().content), .refreshes_system_prompt = false};
}

std::optional<std::string> text_of_parts_or_prompt(const Json& body) {
    const Json& parts = member(body, "parts");
    if (!parts.is_array()) return string_member(body, "prompt");
    std::vector<std::string> texts;
    for (const Json& part : parts) {
        if (auto text = string_member(part, "text")) texts.push_back(*std::move(text));
    }
    return join(texts, " ");
}

/// Composed by the session's run as it begins, so that a run that the session refuses changes nothing, and
/// whatever is asked of the session after the prompt waits for that.
PromptComposer composer(BridgeState& state, std::string id, std::string prompt) {
    return [&state, id = std::move(id), prompt = std::move(prompt)] {
        return compose_session_prompt(state, id, prompt);
    };
}

Task<> run_streamed_prompt(BridgeState& state, std::string id, Prompt prompt, Sender<DomainEvent> events) {
    PromptComposer compose = prompt.refreshes_system_prompt ? composer(state, id, prompt.text) : nullptr;
    const auto answer = co_await state.session_manager.send_prompt_to_session(
        id, std::move(prompt.text), std::move(events), std::move(compose));
    if (!answer) log_error("[bridge] send_prompt failed for session {}: {}", id, answer.error().message());
}

/// Nobody streams this prompt, so the bus is told of each of its failures, once: of a failed run by the
/// session's actor, as soon as the run ends, and from here of what the actor did not tell it (a session gone
/// or busy, a closed actor, a failed save).
Task<> finish_background_prompt(BridgeState& state, SessionInfo session, RuntimeResult<PendingRun> queued) {
    const auto answer = co_await SessionManager::answer_of(std::move(queued));
    state.sync_trigger();
    if (answer.outcome) co_return;
    const RuntimeError& failure = answer.outcome.error();
    log_error("[bridge] send_prompt_async failed for session {}: {}", session.id, failure.message());
    if (!answer.published)
        state.event_bus().publish_event(domain_event::Error{session.id, failure}, session.owner_key);
}

}  // namespace

ApiResult<Response> send_prompt(BridgeState& state, AuthIdentity caller, PresentedCredentials presented,
                                PathParam id, JsonBody<PromptRequest> body) {
    TRY(find_owned_session(state, caller, *id, unknown_session::id_last));
    Prompt prompt = TRY(choose_prompt(std::move(*body)));

    auto [sender, receiver] = make_channel<DomainEvent>(prompt_event_capacity);
    state.sync_trigger();
    spawn_detached(run_streamed_prompt(state, *id, std::move(prompt), std::move(sender)));
    return prompt_stream(state, *id, std::move(receiver), std::move(caller), std::move(presented));
}

Task<ApiResult<>> send_prompt_async(BridgeState& state, AuthIdentity caller, PathParam id, TextBody body) {
    auto prompt = text_of_parts_or_prompt(parse_json(*body).value_or(Json()));
    if (!prompt) {
        co_return fail(ApiError{"Expected 'parts' array or 'prompt' string in body", "MISSING_PROMPT", 400});
    }
    if (prompt->empty()) co_return fail(ApiError{"Prompt cannot be empty", "EMPTY_PROMPT", 400});
    const SessionInfo session = CO_TRY(find_owned_session(state, caller, *id, unknown_session::id_last)).info;

    state.sync_trigger();
    state.event_bus().publish_event(session_busy_event(*id, state.session_manager.session_directory(*id)),
                                    session.owner_key);
    auto queued =
        co_await state.session_manager.queue_background_prompt(*id, *prompt, composer(state, *id, *prompt));
    spawn_detached(finish_background_prompt(state, session, std::move(queued)));
    co_return Json{{"status", "ok"}};
}

Task<ApiResult<>> cancel_prompt(BridgeState& state, AuthIdentity caller, PathParam id) {
    CO_TRY(find_owned_session(state, caller, *id).map_error(to_api_error));
    CO_TRY((co_await state.session_manager.cancel_session_run(*id)).map_error(to_api_error));
    log_error("[bridge] cancelled prompt for session {}", *id);
    state.sync_trigger();
    co_return Json{{"status", "cancelled"}};
}

Task<ApiResult<>> send_tool_result(BridgeState& state, AuthIdentity caller, PathParam id,
                                   JsonBody<ToolResultRequest> body) {
    log_error("[bridge] tool_result for session {}: call_id={}", *id, body->tool_call_id);
    CO_TRY(find_owned_session(state, caller, *id).map_error(to_api_error));
    const auto delivered = co_await state.session_manager.respond_to_session_tool_request(
        *id, std::move(body->tool_call_id), std::move(body->output), body->is_error);
    if (!delivered) co_return fail(to_api_error(delivered.error()));
    state.sync_trigger();
    co_return Json{{"status", "ok"}};
}

}  // namespace orva
