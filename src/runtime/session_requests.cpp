// The session manager as the actors' client: each request is one command and its reply.

#include "runtime/session_manager.h"

namespace orva {

using namespace session_command;

namespace {

/// The failure says that the actor gave no answer; a value is its answer.
template <class Answer>
Task<RuntimeResult<Answer>> answer_from(Receiver<Answer> replied) {
    auto answer = co_await replied.receive();
    if (!answer) co_return fail(RuntimeError::internal("actor response channel closed"));
    co_return RuntimeResult<Answer>(tl::in_place, *std::move(answer));
}

}  // namespace

/// Yields where the answer will come, once the command is queued.
template <class Answer, class Command>
Task<RuntimeResult<Receiver<Answer>>> SessionManager::tell(std::string id, Command command) {
    const auto found = handles_.find(id);
    if (found == handles_.end()) co_return fail(RuntimeError::session_not_found(id));

    auto [reply, replied] = make_one_shot<Answer>();
    command.reply = std::move(reply);
    const bool sent = co_await found->second.commands.send(std::move(command));
    if (!sent) co_return fail(RuntimeError::internal("actor channel closed"));
    co_return std::move(replied);
}

template <class Answer, class Command>
Task<RuntimeResult<Answer>> SessionManager::ask(std::string id, Command command) {
    auto replied = CO_TRY(co_await tell<Answer>(std::move(id), std::move(command)));
    co_return co_await answer_from(std::move(replied));
}

// An actor that answers has saved the session and told the stream of any failure.
template <class Command>
Task<RunAnswer> SessionManager::ask_for_run(std::string id, Command command) {
    const auto events = command.events;
    auto answer = co_await ask<RunAnswer>(id, std::move(command));
    if (answer) co_return *std::move(answer);
    if (events) events->send_past_capacity(domain_event::Error{id, answer.error()});
    co_return RunAnswer{fail(std::move(answer).error())};
}

template <class Command>
Task<RuntimeResult<>> SessionManager::ask_and_persist(std::string id, Command command) {
    const auto answer = CO_TRY(co_await ask<RuntimeResult<>>(id, std::move(command)));
    CO_TRY(co_await persist_session(id));
    co_return answer;
}

Task<RuntimeResult<std::string>> SessionManager::send_prompt_to_session(std::string id, std::string prompt,
                                                                        RequestEvents events,
                                                                        PromptComposer compose) {
    auto answer = co_await ask_for_run(
        std::move(id),
        SendPrompt{.prompt = std::move(prompt), .events = std::move(events), .compose = std::move(compose)});
    co_return std::move(answer.outcome);
}

Task<RuntimeResult<PendingRun>> SessionManager::queue_background_prompt(std::string id, std::string prompt,
                                                                        PromptComposer compose) {
    return tell<RunAnswer>(std::move(id),
                           SendPrompt{.prompt = std::move(prompt), .compose = std::move(compose)});
}

Task<RunAnswer> SessionManager::answer_of(RuntimeResult<PendingRun> queued) {
    if (!queued) co_return RunAnswer{fail(std::move(queued).error())};
    auto answer = co_await answer_from(*std::move(queued));
    if (answer) co_return *std::move(answer);
    co_return RunAnswer{fail(std::move(answer).error())};
}

Task<RuntimeResult<std::string>> SessionManager::send_messages_to_session(std::string id,
                                                                          SendMessages command) {
    auto answer = co_await ask_for_run(std::move(id), std::move(command));
    co_return std::move(answer.outcome);
}

Task<RuntimeResult<>> SessionManager::cancel_session_run(std::string id) {
    return ask_and_persist(std::move(id), Cancel{});
}

Task<RuntimeResult<>> SessionManager::cancel_abandoned_run(std::string id) {
    return ask_and_persist(std::move(id), Cancel{.only_if_abandoned = true});
}

Task<RuntimeResult<>> SessionManager::respond_to_session_tool_request(std::string id,
                                                                      std::string tool_call_id,
                                                                      std::string output, bool is_error) {
    return ask_and_persist(std::move(id), ToolResponse{std::move(tool_call_id), std::move(output), is_error});
}

Task<RuntimeResult<>> SessionManager::decide_on_tool_call(std::string id, std::string tool_call_id,
                                                          std::string output, bool refused) {
    return ask_and_persist(std::move(id), ToolResponse{.tool_call_id = std::move(tool_call_id),
                                                       .output = std::move(output),
                                                       .is_error = refused,
                                                       .only_if_awaited = true});
}

}  // namespace orva
