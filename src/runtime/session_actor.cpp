/*
 * Runs the commands of one session from a single receiver. The loop turns a prompt into a
 * `RunOrder`; `run` then races the run against `steer`, which reads the same receiver meanwhile,
 * and `conclude` saves the session before it answers. `history_mutex_` keeps the start of a run
 * and the saves apart, and `info_.status` tells a failed save whether a run is active. The session
 * lives in `runtime_.sessions` and may vanish during a wait, so it is looked up again after each
 * one.
 */
#include "runtime/session_actor.h"

#include "async/timeout.h"
#include "async/timer.h"
#include "runtime/conversation.h"
#include "runtime/tool_policy.h"
#include "support/log.h"

namespace orva {

using namespace session_command;

SessionActor::SessionActor(AgentRuntime& runtime, EventBus& bus, std::shared_ptr<SessionStorage> storage,
                           SessionInfo info)
    : runtime_(runtime), bus_(bus), storage_(std::move(storage)), info_(std::move(info)) {}

Task<> SessionActor::session_actor_loop(Receiver<SessionCommand> commands) {
    while (auto command = co_await commands.receive()) {
        // While `run` is awaited this loop receives nothing, so `steer` is the only reader of
        // `commands`.
        if (auto* prompt = std::get_if<SendPrompt>(&*command)) {
            co_await run(order_for(std::move(*prompt)), commands);
        } else if (auto* messages = std::get_if<SendMessages>(&*command)) {
            co_await run(order_for(std::move(*messages)), commands);
        } else if (auto* response = std::get_if<ToolResponse>(&*command)) {
            // No run is active here, so no call can be awaiting the response: it is either refused
            // or added to the history.
            response->reply.send(response->only_if_awaited
                                     ? fail(RuntimeError::not_awaited(std::move(response->tool_call_id)))
                                     : keep_late_response(*response));
        } else if (auto* cancel = std::get_if<Cancel>(&*command)) {
            // Nothing is running, so there is nothing to end and the cancel succeeds at once.
            cancel->reply.send({});
        } else {
            break;
        }
    }
}

Task<> SessionActor::run(RunOrder order, Receiver<SessionCommand>& commands) {
    const auto stream = std::make_shared<RequestStream>(info_.id, std::move(order.events),
                                                        runtime_.time_limits.stalled_reader);
    // The reader left while the command was queued. Leaving before `begin_run` keeps the session's
    // history and status as they were.
    if (stream->abandoned()) co_return order.reply.send({fail(RuntimeError::internal("Cancelled"))});

    auto context = co_await begin_run(order);
    order.plan.store_prompt = [this] { return store_prompt(); };
    SessionRun run(runtime_, bus_, stream, std::move(context), std::move(order.plan));
    Interruption interruption;
    // `steer` returns only after ending the run, so the race is over either when the run finishes
    // or when a command stops it. `interruption` lives out here so that it outlasts `steer`.
    co_await race(run.relay(), steer(run, *stream, commands, interruption));

    // A run that ended without an outcome fails with the text of its kind of command.
    auto outcome = run.take_outcome().value_or(fail(std::string(order.crash_text)));
    // A run that was stopped from outside leaves the session idle, not in error. The status must
    // leave `Busy` before `conclude` saves, or a refused save would not take the stored history
    // back.
    info_.status = outcome || interruption.happened ? SessionStatus::Idle : SessionStatus::Error;
    // Whoever cancelled is answered once the run has stopped, without waiting for the save.
    interruption.reply.send({});
    co_await conclude(order, run, *stream, std::move(outcome));
}

/// Takes the commands that come during a run, and returns only when one of them has ended it.
Task<> SessionActor::steer(SessionRun& run, const RequestStream& stream, Receiver<SessionCommand>& commands,
                           Interruption& interruption) {
    while (auto command = co_await commands.receive()) {
        // Any command restarts the window, even a prompt that is about to be refused.
        run.restart_confirmation_window();
        if (auto* response = std::get_if<ToolResponse>(&*command)) {
            run.respond(std::move(*response));
        } else if (auto* cancel = std::get_if<Cancel>(&*command)) {
            // The reader is still there, or the request had no stream: the cancel is answered as
            // done and the run goes on.
            if (cancel->only_if_abandoned && !stream.abandoned()) {
                cancel->reply.send({});
                continue;
            }
            // The reply is kept, not sent, because the run has not stopped yet.
            interruption = {.happened = true, .reply = std::move(cancel->reply)};
            co_return run.abort("Cancelled");
        } else if (std::holds_alternative<Shutdown>(*command)) {
            interruption.happened = true;
            co_return run.abort("Shutdown");
        } else if (auto* prompt = std::get_if<SendPrompt>(&*command)) {
            refuse_while_busy(prompt->events, prompt->reply);
        } else if (auto* messages = std::get_if<SendMessages>(&*command)) {
            refuse_while_busy(messages->events, messages->reply);
        }
    }
    // The channel has closed, so no response can come any more. Returning would end the race and
    // cut the run short, so this side sleeps until the run finishes by itself.
    run.stop_responding();
    co_await sleep_until(never);
}

// The refusal goes past the stream's capacity and into the reply, but not to the bus, so
// `published` stays false.
void SessionActor::refuse_while_busy(const RequestEvents& events, OneShot<RunAnswer>& reply) const {
    log_error("[session_manager] comando descartado: sesión {} ocupada (SendPrompt/SendMessages durante "
              "ejecución)",
              info_.id);
    const auto busy = RuntimeError::internal("Session is busy");
    if (events) events->send_past_capacity(domain_event::Error{info_.id, busy});
    reply.send({fail(busy)});
}

// A failure is only logged, since `conclude` saves again when the run ends.
Task<> SessionActor::store_prompt() {
    if (const auto saved = co_await persist(); !saved)
        log_error("[session_manager] persist failed for session {}: {}", info_.id, saved.error());
}

// The prompt is composed before the lock is taken, so saves are not held up by it. If the session
// is gone, the run still gets a context, with just the id and the owner.
Task<ToolContext> SessionActor::begin_run(const RunOrder& order) {
    if (order.compose) co_await order.compose();
    const auto turn = co_await lock_history();
    info_.status = SessionStatus::Busy;
    auto* session = runtime_.sessions.find(info_.id);
    if (!session) co_return ToolContext{.session_id = info_.id, .owner_key = info_.owner_key};
    if (order.prepare) order.prepare(*session);
    co_return tool_context_of(session->config);
}

// A turn is done only once it is stored: one that the store refuses ends in that failure instead.
Task<> SessionActor::conclude(RunOrder& order, SessionRun& run, const RequestStream& stream,
                              Result<std::string> outcome) {
    RunAnswer answer{std::move(outcome).map_error(RuntimeError::internal)};
    // Whoever follows the run on the bus, where its events went, learns of its end there too.
    const auto fail_with = [&](const RuntimeError& failure) {
        stream.deliver_failure(failure);
        if (!order.publishes_failure) return;
        bus_.publish_event(domain_event::Error{info_.id, failure}, info_.owner_key);
        answer.published = true;
    };
    if (!answer.outcome) fail_with(answer.outcome.error());
    if (const auto saved = co_await persist(); !saved) {
        log_error("[session_manager] persist failed for session {}: {}", info_.id, saved.error());
        info_.status = SessionStatus::Error;
        if (auto* session = runtime_.sessions.find(info_.id)) session->status = SessionRunStatus::Error;
        answer.outcome = fail(saved.error());
        fail_with(saved.error());
    } else if (answer.outcome) {
        // Announced only after the save, so whoever reacts to it finds the turn stored.
        co_await run.announce_done();
    }
    order.reply.send(std::move(answer));
}

// The lock is held to the end, across `take_stored_history` as well, which therefore must not lock
// again. A session that no longer exists counts as saved; without a store only the time of the
// update changes.
Task<RuntimeResult<>> SessionActor::persist() {
    const auto turn = co_await lock_history();
    auto* session = runtime_.sessions.find(info_.id);
    if (!session) co_return RuntimeResult<>();
    if (!storage_) {
        session->times.updated_at = current_timestamp();
        co_return RuntimeResult<>();
    }

    const auto saved =
        co_await storage_->save_history(info_.id, session->messages, std::string(enum_name(session->status)));
    // Messages and status are reported separately. Refused messages cost the live history its
    // unsaved part; if only the status is refused, the messages are stored, so the history stays
    // and takes the store's time.
    if (!saved.messages) {
        co_await take_stored_history();
        co_return fail(RuntimeError::internal(
            fmt::format("failed to replace messages for session {}: {}", info_.id, saved.messages.error())));
    }
    if (auto* still_live = runtime_.sessions.find(info_.id)) still_live->times.updated_at = *saved.messages;
    if (!saved.status) {
        co_return fail(RuntimeError::internal(
            fmt::format("failed to persist session status for {}: {}", info_.id, saved.status.error())));
    }
    co_return RuntimeResult<>();
}

// A run that is active goes on with the history that it began with, adds its turn when it ends, and is saved
// again then.
Task<> SessionActor::take_stored_history() {
    if (info_.status == SessionStatus::Busy) co_return;
    // If reading fails too, the live history stays as it is.
    auto stored = co_await storage_->load_session(info_.id);
    if (!stored) {
        co_return log_error("[session_manager] could not read session {} back: {}", info_.id, stored.error());
    }
    if (auto* session = runtime_.sessions.find(info_.id)) {
        session->messages = std::move(stored->messages);
        session->times = {stored->created_at, stored->updated_at};
    }
}

// Only the live history gets the message; it reaches the store with a later save. The prefix
// "Error: " is all that is kept of `is_error`.
RuntimeResult<> SessionActor::keep_late_response(const ToolResponse& response) {
    auto* session = runtime_.sessions.find(info_.id);
    if (!session) return fail(RuntimeError::session_not_found(info_.id));
    auto message =
        new_tool_message(response.tool_call_id, (response.is_error ? "Error: " : "") + response.output);
    message.tokens = 0;
    session->messages.push_back(std::move(message));
    return {};
}

// There is no `prepare`, so the prompt continues the history that the session has.
SessionActor::RunOrder SessionActor::order_for(SendPrompt command) const {
    return {.plan = {.prompt = std::move(command.prompt),
                     .tool_mode = ToolMode::Manual,
                     .confirmation_window = runtime_.time_limits.confirmation},
            .events = std::move(command.events),
            .reply = std::move(command.reply),
            .compose = std::move(command.compose),
            .crash_text = "Engine terminated without response",
            .publishes_failure = true};
}

// Messages u1, a1, u2 give the prompt u2 and the history u1, a1. An empty list gives an empty
// prompt and clears the history. `publishes_failure` stays false, so `conclude` reports a failure
// to the stream and the reply alone.
SessionActor::RunOrder SessionActor::order_for(SendMessages command) {
    std::string prompt;
    if (!command.messages.empty()) {
        prompt = std::move(command.messages.back().content);
        command.messages.pop_back();
    }
    // Overrides that are absent leave the session's values alone; those given are written into its
    // own config, not into a copy for this run.
    auto prepare = [history = std::move(command.messages), system = std::move(command.system),
                    temperature = command.temperature,
                    max_tokens = command.max_tokens](SessionState& session) {
        if (system) session.config.system_prompt = *system;
        if (temperature) session.config.provider_config.temperature = temperature;
        if (max_tokens) session.config.provider_config.max_tokens = max_tokens;
        session.messages = history;
    };
    return {.plan = {.prompt = std::move(prompt), .tool_mode = command.tool_mode},
            .events = std::move(command.events),
            .reply = std::move(command.reply),
            .prepare = std::move(prepare),
            .crash_text = "No response"};
}

// Holding the `shared_ptr` here keeps the actor alive for as long as its loop runs.
Task<> session_actor_task(std::shared_ptr<SessionActor> actor, Receiver<SessionCommand> commands) {
    try {
        co_await actor->session_actor_loop(std::move(commands));
    } catch (const std::exception& error) {
        // Cancellation is how the task is meant to be stopped, so it is passed on and not logged
        // as a failure.
        if (is_cancellation(error)) throw;
        const std::string_view what = error.what();
        log_error("[session_manager] ACTOR PANIC (session {}): {}", actor->info().id,
                  what.empty() ? "unknown panic payload" : what);
    }
}

}  // namespace orva
