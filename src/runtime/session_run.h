#pragma once

// One run of a session, between its actor and the engine: relays the events, and holds the tool calls that
// wait for the user's consent or a front end's result. Loop thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/spawn.h"
#include "runtime/event_bus.h"
#include "runtime/request_stream.h"
#include "runtime/session_command.h"

namespace orva {

/// One run of a session, seen from its actor: starts the engine, relays its events, and refuses, puts to
/// the user or runs each tool call that the engine waits for. Belongs to the event loop.
class SessionRun {
public:
    struct Plan {
        std::string prompt;
        ToolMode tool_mode = ToolMode::Manual;
        /// How long a call may wait for consent in silence before the run fails.
        Duration confirmation_window = Duration::max();
        std::function<Task<>()> store_prompt = {};
    };

    SessionRun(AgentRuntime& runtime, EventBus& bus, std::shared_ptr<RequestStream> stream,
               ToolContext context, Plan plan);
    SessionRun(const SessionRun&) = delete;
    SessionRun& operator=(const SessionRun&) = delete;
    /// Stops the engine, if it still runs.
    ~SessionRun();

    /// Does the run's work, one thing at a time, until the engine has ended or the run is aborted.
    /// May be cancelled at any wait.
    Task<> relay();

    /// Queues the response for `relay`. Its sender gets success, whatever becomes of it, unless it is to be
    /// taken `only_if_awaited`.
    void respond(session_command::ToolResponse response);

    /// For a command that came: whatever it asks, the session is not silent.
    void restart_confirmation_window();

    /// No response will come any more.
    void stop_responding() { answers_->close(); }

    void abort(std::string reason);

    /// The engine's own outcome if it reached one, else the reason of the abort. Nothing after a crash.
    std::optional<Result<std::string>> take_outcome();

    /// Tells the request and the bus that the turn is done, if the engine said so: the actor's to call once
    /// the turn is stored, which `relay` holds the engine's word back for.
    Task<> announce_done();

private:
    template <class T>
    struct Queue {
        explicit Queue(std::size_t capacity) : Queue(make_channel<T>(capacity)) {}
        explicit Queue(std::pair<Sender<T>, Receiver<T>> ends)
            : in(std::move(ends.first)), out(std::move(ends.second)) {}

        Sender<T> in;
        Receiver<T> out;
    };

    Task<> wait_for_work();
    Task<> on_engine_event(AgentEvent event);
    Task<> on_tool_call(agent_event::ToolCall event);
    Task<> on_response(session_command::ToolResponse response);
    void on_silence();

    std::optional<ToolCall> take_pending(const session_command::ToolResponse& response);
    Task<> run_tool(ToolCall call);
    Task<> announce(DomainEvent event);
    HandOver hand_over() const;

    /// Where the run's events go. The engine's task shares it, since that may unwind after the run has gone.
    struct Outlet;

    AgentRuntime& runtime_;
    ToolContext context_;
    std::shared_ptr<Outlet> outlet_;
    Duration confirmation_window_;

    std::shared_ptr<ToolAnswers> answers_ = std::make_shared<ToolAnswers>();
    Queue<AgentEvent> engine_events_;
    Queue<session_command::ToolResponse> responses_;
    /// The calls that wait for consent, oldest first.
    std::vector<ToolCall> pending_;
    Deadline confirmation_deadline_ = never;
    std::optional<std::string> abort_reason_;
    Queue<Result<std::string>> outcome_{1};
    std::optional<AgentEvent> done_;
    TaskHandle engine_;
};

}  // namespace orva
