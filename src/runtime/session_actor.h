#pragma once

// The task that owns one live session, so that its commands take effect in the order they came, with at
// most one run at a time. Loop thread only.

#include <functional>
#include <memory>
#include <string>

#include "async/mutex.h"
#include "runtime/event_bus.h"
#include "runtime/session_command.h"
#include "runtime/session_info.h"
#include "runtime/session_run.h"
#include "storage/session_storage.h"

namespace orva {

/// Serves one session: takes its commands in order, has at most one run at a time, and saves the session
/// after each. It goes on listening during a run, so a cancel never waits for the model, a tool or a reader.
/// Belongs to the event loop.
class SessionActor {
public:
    SessionActor(AgentRuntime& runtime, EventBus& bus, std::shared_ptr<SessionStorage> storage,
                 SessionInfo info);

    const SessionInfo& info() const { return info_; }

    /// Until `commands` closes, or a `Shutdown` comes between runs.
    Task<> session_actor_loop(Receiver<SessionCommand> commands);

    /// Stores the live history and status. Saves take turns, and each reads the session when its turn comes.
    /// Between runs, a save that the store refuses takes the live history back to what the store holds.
    Task<RuntimeResult<>> persist();

    /// Keeps runs from starting and saves from happening, for whoever replaces the stored history.
    Task<AsyncMutex::Guard> lock_history() { return history_mutex_.lock(); }

private:
    /// A command that starts a run, with what differs between the two kinds.
    struct RunOrder {
        SessionRun::Plan plan;
        RequestEvents events;
        OneShot<RunAnswer> reply;
        /// Awaited as the run begins, while the commands that follow wait for the run.
        PromptComposer compose;
        /// Applied to the session just before the run.
        std::function<void(SessionState&)> prepare;
        std::string_view crash_text;
        bool publishes_failure = false;
    };

    /// What ended a run from outside.
    struct Interruption {
        bool happened = false;
        CommandReply<> reply;
    };

    RunOrder order_for(session_command::SendPrompt command) const;
    static RunOrder order_for(session_command::SendMessages command);

    Task<> run(RunOrder order, Receiver<SessionCommand>& commands);
    Task<> steer(SessionRun& run, const RequestStream& stream, Receiver<SessionCommand>& commands,
                 Interruption& interruption);
    /// Answers a prompt that came during a run, which the run does not take.
    void refuse_while_busy(const RequestEvents& events, OneShot<RunAnswer>& reply) const;
    /// The prompt of a run that has begun.
    Task<> store_prompt();
    Task<ToolContext> begin_run(const RunOrder& order);
    Task<> conclude(RunOrder& order, SessionRun& run, const RequestStream& stream,
                    Result<std::string> outcome);
    /// For a save that the store refused: so that what the session shows, and sends the model next, is
    /// what a start would read.
    Task<> take_stored_history();

    RuntimeResult<> keep_late_response(const session_command::ToolResponse& response);

    AgentRuntime& runtime_;
    EventBus& bus_;
    std::shared_ptr<SessionStorage> storage_;
    SessionInfo info_;
    AsyncMutex history_mutex_;
};

/// The body of an actor's task. A failure that escapes the loop is logged, and ends this session alone.
Task<> session_actor_task(std::shared_ptr<SessionActor> actor, Receiver<SessionCommand> commands);

}  // namespace orva
