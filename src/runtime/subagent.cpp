#include "runtime/subagent.h"

#include "async/timeout.h"
#include "runtime/engine.h"
#include "support/scope_exit.h"

namespace orva {
namespace {

bool is_progress(const AgentEvent& event) {
    return !std::holds_alternative<agent_event::Token>(event) &&
           !std::holds_alternative<agent_event::Reasoning>(event) &&
           !std::holds_alternative<agent_event::Usage>(event);
}

Task<> forward_subagent_events(Receiver<AgentEvent> events, Broadcast<AgentEvent>& listeners) {
    while (auto event = co_await events.receive()) {
        if (is_progress(*event)) listeners.send(*std::move(event));
    }
}

Task<> keep_result(Task<Result<std::string>> turn, Result<std::string>& result) {
    result = co_await std::move(turn);
}

}  // namespace

Task<Result<std::string>> run_subagent_turn(AgentRuntime& runtime, SessionConfig config, std::string prompt) {
    const auto id = config.id;
    runtime.sessions.register_session(std::move(config));
    const ScopeExit unregister([&] { runtime.sessions.unregister_session(id); });

    auto [sender, receiver] = make_channel<AgentEvent>(256);
    Result<std::string> report;
    auto turn =
        run_agent_turn(runtime, {.session_id = id, .prompt = std::move(prompt), .events = std::move(sender)});
    co_await join_all(keep_result(std::move(turn), report),
                      forward_subagent_events(std::move(receiver), runtime.agent_events));
    co_return report;
}

}  // namespace orva
