#include "runtime/session_run.h"

#include <algorithm>
#include <limits>

#include <fmt/ranges.h>

#include "async/timer.h"
#include "runtime/tool_policy.h"
#include "support/log.h"
#include "support/scope_exit.h"

namespace orva {
namespace {

// The most that the bus is given before its subscribers get a turn, so it must stay well below what the
// bus keeps.
constexpr std::size_t engine_event_capacity = EventBus::capacity / 8;

Task<> run_engine(AgentRuntime& runtime, TurnRequest request, Sender<Result<std::string>> outcome) {
    outcome.try_send(co_await run_agent_turn(runtime, std::move(request)));
}

}  // namespace

struct SessionRun::Outlet {
    EventBus& bus;
    std::shared_ptr<RequestStream> stream;
    std::string session_id;
    std::optional<std::string> owner_key;
    /// While the relay waits for work, an event of the engine's overtakes nothing if it skips the queue.
    bool relay_waits = false;
    /// Handed over since the engine last let the others run, the bus's subscribers among them.
    std::size_t handed_over = 0;

    /// Owns the outlet for as long as the event's wait lasts.
    static Task<> deliver(std::shared_ptr<Outlet> outlet, DomainEvent event) {
        outlet->bus.publish_run_event(event, outlet->owner_key, outlet->session_id);
        co_await outlet->stream->deliver(std::move(event));
    }

    // A reply that came in one read would otherwise reach the bus whole, before any subscriber's turn. Not a
    // coroutine, so that the events in between cost no frame of their own.
    static Task<> hand_over(std::shared_ptr<Outlet> outlet, DomainEvent event) {
        if (++outlet->handed_over < engine_event_capacity)
            return deliver(std::move(outlet), std::move(event));
        outlet->handed_over = 0;
        return deliver_and_let_others_run(std::move(outlet), std::move(event));
    }

    static Task<> deliver_and_let_others_run(std::shared_ptr<Outlet> outlet, DomainEvent event) {
        co_await deliver(std::move(outlet), std::move(event));
        co_await yield_now();
    }
};

SessionRun::SessionRun(AgentRuntime& runtime, EventBus& bus, std::shared_ptr<RequestStream> stream,
                       ToolContext context, Plan plan)
    : runtime_(runtime),
      context_(std::move(context)),
      outlet_(std::make_shared<Outlet>(bus, std::move(stream), context_.session_id, context_.owner_key)),
      confirmation_window_(plan.confirmation_window),
      engine_events_(engine_event_capacity),
      responses_(std::numeric_limits<std::size_t>::max()) {
    TurnRequest request{.session_id = context_.session_id,
                        .prompt = std::move(plan.prompt),
                        .tool_mode = plan.tool_mode,
                        .events = std::move(engine_events_.in),
                        .tool_answers = answers_,
                        .store_prompt = std::move(plan.store_prompt),
                        .hand_over = hand_over()};
    engine_ = spawn(run_engine(runtime, std::move(request), std::move(outcome_.in)));
}

SessionRun::~SessionRun() {
    outlet_->relay_waits = false;
    while (auto response = responses_.out.try_receive()) {
        if (response->only_if_awaited) {
            response->reply.send(fail(RuntimeError::not_awaited(std::move(response->tool_call_id))));
        } else {
            response->reply.send({});
        }
    }
}

// Events come before responses, so that a call is known to need consent before any answer to it is read.
Task<> SessionRun::relay() {
    while (!abort_reason_ && !engine_events_.out.finished()) {
        if (auto event = engine_events_.out.try_receive()) {
            if (std::holds_alternative<agent_event::Done>(*event)) {
                done_ = std::move(event);
                continue;
            }
            co_await on_engine_event(*std::move(event));
        } else if (auto response = responses_.out.try_receive()) {
            co_await on_response(*std::move(response));
        } else {
            co_await wait_for_work();
        }
    }
}

Task<> SessionRun::wait_for_work() {
    restart_confirmation_window();
    outlet_->relay_waits = true;
    const ScopeExit busy_again([this] { outlet_->relay_waits = false; });
    while (!co_await wait_ready(confirmation_deadline_, engine_events_.out, responses_.out)) {
        // The window may have been started again during the wait.
        if (Clock::now() >= confirmation_deadline_) co_return on_silence();
    }
}

void SessionRun::respond(session_command::ToolResponse response) {
    responses_.in.try_send(std::move(response));
}

void SessionRun::abort(std::string reason) {
    // The engine's task may go on for a moment before the cancellation reaches it.
    outlet_->relay_waits = false;
    engine_.cancel();
    if (!abort_reason_) abort_reason_ = std::move(reason);
}

std::optional<Result<std::string>> SessionRun::take_outcome() {
    if (auto outcome = outcome_.out.try_receive()) return outcome;
    if (abort_reason_) return fail(*abort_reason_);
    return std::nullopt;
}

Task<> SessionRun::announce_done() {
    // An abort may have kept the relay from the engine's last events.
    while (auto event = engine_events_.out.try_receive()) {
        if (std::holds_alternative<agent_event::Done>(*event)) done_ = std::move(event);
    }
    if (done_) co_await announce(*std::exchange(done_, std::nullopt));
}

Task<> SessionRun::on_engine_event(AgentEvent event) {
    if (auto* call = std::get_if<agent_event::ToolCall>(&event)) return on_tool_call(std::move(*call));
    return announce(std::move(event));
}

Task<> SessionRun::on_tool_call(agent_event::ToolCall event) {
    // The engine may have given up on the call while an earlier one was running.
    const bool awaited = event.awaits_result && answers_->is_awaited(event.id);
    ToolCall call{event.id, event.name, event.arguments};
    switch (permission_for(context_, call.name)) {
    case ToolPermission::Deny:
        if (awaited) answers_->answer(denied_result(call));
        break;
    case ToolPermission::Ask:
        if (!awaited) break;
        pending_.push_back(call);
        co_await announce(domain_event::ToolConfirm{context_.session_id, call.name, call.id, call.arguments});
        break;
    case ToolPermission::Auto:
        co_await announce(AgentEvent(std::move(event)));
        if (awaited) co_await run_tool(std::move(call));
        break;
    }
}

Task<> SessionRun::on_response(session_command::ToolResponse response) {
    RuntimeResult<> acknowledgement;
    const ScopeExit acknowledge([&] { response.reply.send(std::move(acknowledgement)); });
    auto call = take_pending(response);
    if (!call && response.only_if_awaited && !answers_->is_awaited(response.tool_call_id)) {
        acknowledgement = fail(RuntimeError::not_awaited(std::move(response.tool_call_id)));
    } else if (!call) {
        answers_->answer({.tool_call_id = std::move(response.tool_call_id),
                          .output = std::move(response.output),
                          .is_error = response.is_error});
    } else if (response.is_error) {
        answers_->answer(failed_result(*call, fmt::format("Tool '{}' rejected by user", call->name)));
    } else {
        co_await run_tool(*std::move(call));
    }
}

void SessionRun::on_silence() {
    std::vector<std::string> ids;
    for (const auto& call : pending_) ids.push_back(call.id);
    log_error("[runtime] tool confirmation timeout for session {} (pending: {}) — aborting engine",
              context_.session_id, ids);
    abort("Tool confirmation timed out after 30s");
}

void SessionRun::restart_confirmation_window() {
    confirmation_deadline_ = pending_.empty() ? never : deadline_after(confirmation_window_);
}

std::optional<ToolCall> SessionRun::take_pending(const session_command::ToolResponse& response) {
    // A consent must not run what the engine has stopped waiting for.
    std::erase_if(pending_, [&](const ToolCall& call) { return !answers_->is_awaited(call.id); });

    const bool names_no_call = response.is_error && response.tool_call_id == unnamed_refusal_id;
    const auto found =
        names_no_call ? pending_.begin() : std::ranges::find(pending_, response.tool_call_id, &ToolCall::id);
    if (found == pending_.end()) return std::nullopt;
    auto call = std::move(*found);
    pending_.erase(found);
    return call;
}

Task<> SessionRun::run_tool(ToolCall call) {
    if (abort_reason_) co_return;
    auto result = co_await runtime_.tools.execute_tool_by_name(call, context_);
    if (!result) result = failed_result(call, fmt::format("Tool '{}' not found", call.name));
    answers_->answer(*std::move(result));
}

Task<> SessionRun::announce(DomainEvent event) {
    return Outlet::deliver(outlet_, std::move(event));
}

// The text of a reply, the most frequent of events, then takes no turn of the relay's.
HandOver SessionRun::hand_over() const {
    return [outlet = outlet_](AgentEvent& event) -> std::optional<Task<>> {
        if (!outlet->relay_waits) return std::nullopt;
        return Outlet::hand_over(outlet, std::move(event));
    };
}

}  // namespace orva
