// The session manager as the actors' client: each request is one command and its reply.

#include "runtime/session_manager.h"

namespace orva {

using namespace session_command;

/// The outer failure says that the actor gave no answer; the inner result is its answer.
template <class T, class Command>
Task<RuntimeResult<RuntimeResult<T>>> SessionManager::ask(std::string id, Command command) {
    const auto found = handles_.find(id);
    if (found == handles_.end()) co_return fail(RuntimeError::session_not_found(id));

    auto [reply, replied] = make_one_shot<RuntimeResult<T>>();
    command.reply = std::move(reply);
    const bool sent = co_await found->second.commands.send(std::move(command));
    if (!sent) co_return fail(RuntimeError::internal("actor channel closed"));

    auto answer = co_await replied.receive();
    if (!answer) co_return fail(RuntimeError::internal("actor response channel closed"));
    co_return RuntimeResult<RuntimeResult<T>>(tl::in_place, *std::move(answer));
}

// An actor that answers has saved the session and told the stream of any failure.
template <class Command>
Task<RuntimeResult<std::string>> SessionManager::ask_for_run(std::string id, Command command) {
    const auto events = command.events;
    auto answer = co_await ask<std::string>(id, std::move(command));
    if (answer) co_return *std::move(answer);
    if (events) events->send_past_capacity(domain_event::Error{id, answer.error()});
    co_return fail(std::move(answer).error());
}

template <class Command>
Task<RuntimeResult<>> SessionManager::ask_and_persist(std::string id, Command command) {
    const auto answer = CO_TRY(co_await ask<void>(id, std::move(command)));
    CO_TRY(co_await persist_session(id));
    co_return answer;
}

Task<RuntimeResult<std::string>> SessionManager::send_prompt_to_session(std::string id, std::string prompt,
                                                                        RequestEvents events) {
    return ask_for_run(std::move(id), SendPrompt{.prompt = std::move(prompt), .events = std::move(events)});
}

Task<RuntimeResult<std::string>> SessionManager::send_prompt_to_session(std::string id, SendPrompt command) {
    return ask_for_run(std::move(id), std::move(command));
}

Task<RuntimeResult<std::string>> SessionManager::send_messages_to_session(std::string id,
                                                                          SendMessages command) {
    return ask_for_run(std::move(id), std::move(command));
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

}  // namespace orva
