#pragma once

// Belongs to the event loop. No operation on one session waits for another session. Whoever calls has
// tested that the caller owns the session. An operation that changes both the store and the live session
// must be left to finish, as a request's handler is: cancelled half way, it may have changed only one.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/mutex.h"
#include "async/spawn.h"
#include "runtime/agent_runtime.h"
#include "runtime/event_bus.h"
#include "runtime/session_command.h"
#include "runtime/session_info.h"
#include "storage/session_storage.h"

namespace orva {

class SessionActor;

/// What a request may choose for a new session.
struct NewSession {
    std::string agent_id;
    std::string model;
    std::string provider;
    std::optional<std::uint64_t> max_tool_calls = {};
    std::optional<std::vector<std::string>> allowed_tools = {};
    std::optional<std::map<std::string, std::string>> tool_permissions = {};
    std::optional<std::string> tag = {};
    std::optional<std::string> owner_key = {};
};

/// With a new id, the default title and the default system prompt.
SessionConfig session_config_for(NewSession choices);

/// What is absent stays as it is.
struct ConfigUpdate {
    std::optional<std::string> system_prompt = {};
    std::optional<std::string> model = {};
    std::optional<std::string> provider = {};
    std::optional<float> temperature = {};
    std::optional<std::uint32_t> max_tokens = {};
};

/// Starts, finds and ends the sessions' actors, and keeps the store in step with the live sessions.
class SessionManager {
public:
    /// Without a `storage`, sessions live in memory only.
    SessionManager(AgentRuntime& runtime, EventBus& event_bus, std::shared_ptr<SessionStorage> storage);
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    AgentRuntime& runtime() const { return runtime_; }
    EventBus& event_bus() const { return event_bus_; }
    const std::shared_ptr<SessionStorage>& storage() const { return storage_; }

    /// Stores the session's row, then starts the session and announces it. A store that refuses leaves
    /// nothing made.
    Task<RuntimeResult<SessionInfo>> create_session(SessionConfig config,
                                                    std::optional<std::string> workspace_id = {});

    /// Starts every stored session whose history can be read. Failures are logged.
    Task<> restore_sessions();

    /// Saves the session, deletes it from the store, and then ends its run and its actor and announces that.
    /// An id that is not live is only deleted from the store; a store that refuses changes nothing.
    Task<RuntimeResult<>> destroy_session(std::string id);

    std::optional<SessionInfo> get_session_info(const std::string& id) const;
    std::vector<SessionInfo> list_session_infos() const;
    /// Calls `visit` with the info of each live session, without copying it.
    void visit_session_infos(const std::function<void(const SessionInfo&)>& visit) const;
    std::size_t session_count() const { return handles_.size(); }
    std::size_t busy_session_count() const;

    /// The live state: title, metadata, history. Null for an unknown id; valid until the next `co_await`.
    SessionState* find_session(const std::string& id) const;

    /// The root of the session's open workspace, else the current folder, with "/" separators.
    std::string session_directory(const std::string& id) const;

    /// Runs a turn, saves the session and yields the final text. Every failure is also sent to `events`,
    /// once, and `events` is released only after the save. A prompt whose reader has left is not started.
    /// `compose` runs as the run begins. Cancelling this wait leaves the run alone.
    Task<RuntimeResult<std::string>> send_prompt_to_session(std::string id, std::string prompt,
                                                            RequestEvents events = {},
                                                            PromptComposer compose = {});
    /// `send_prompt_to_session` without a stream, for a requester that follows the run on the bus, in two
    /// halves. Once this one returns, the prompt waits in the session's queue ahead of whatever is asked of
    /// the session later, such as a cancel.
    Task<RuntimeResult<PendingRun>> queue_background_prompt(std::string id, std::string prompt,
                                                            PromptComposer compose);
    /// The second half: the answer says whether the bus has been told of the failure. Only a failed run is,
    /// by the actor.
    static Task<RunAnswer> answer_of(RuntimeResult<PendingRun> queued);
    Task<RuntimeResult<std::string>> send_messages_to_session(std::string id,
                                                              session_command::SendMessages command);

    /// Takes effect at once, also while the model is silent or a tool runs. Succeeds without a run.
    Task<RuntimeResult<>> cancel_session_run(std::string id);

    /// For a client that has left, after its `Receiver` is destroyed: cancels the active run only if
    /// that was its own.
    Task<RuntimeResult<>> cancel_abandoned_run(std::string id);

    /// Hands over a `ToolResponse`. An approval completes when the approved tool has run.
    Task<RuntimeResult<>> respond_to_session_tool_request(std::string id, std::string tool_call_id,
                                                          std::string output, bool is_error);
    /// The same for the user's decision, which fails with `NotAwaited`, and changes nothing, unless a call of
    /// the active run awaits it.
    Task<RuntimeResult<>> decide_on_tool_call(std::string id, std::string tool_call_id, std::string output,
                                              bool refused);

    /// For the runs to come. Nothing is stored.
    RuntimeResult<> apply_config_update(const std::string& id, ConfigUpdate update);

    // These store the value first, and change nothing when the store refuses.
    Task<RuntimeResult<>> set_session_title(std::string id, std::string title);
    Task<RuntimeResult<>> set_session_metadata(std::string id, std::string key, std::string value);

    /// Stores the live history and status. Succeeds without a store, and for an unknown id.
    Task<RuntimeResult<>> persist_session(std::string id);

    /// `SessionStorage::merge_session`, after which a live session has the new messages, title and model too,
    /// and a session that was not live is. Applies nothing while the session has an active run, or without a
    /// store. The live session takes the outcome's `stored` member.
    Task<CoreResult<MergeOutcome>> merge_session(IncomingSession incoming, MergeRule should_replace);

private:
    struct SessionHandle {
        std::shared_ptr<SessionActor> actor;
        Sender<SessionCommand> commands;
        TaskHandle task;
    };

    /// Registers the stored session and starts its actor.
    void go_live(StoredSession stored);
    Task<CoreResult<MergeOutcome>> merge_arrival(IncomingSession incoming, MergeRule should_replace);
    SessionInfo start_session_actor(const SessionConfig& config);
    Task<> stop_session_actor(SessionHandle handle);
    Task<RuntimeResult<>> forget_stored_session(std::string id);
    std::shared_ptr<SessionActor> find_actor(const std::string& id) const;

    template <class Answer, class Command>
    Task<RuntimeResult<Receiver<Answer>>> tell(std::string id, Command command);
    template <class Answer, class Command>
    Task<RuntimeResult<Answer>> ask(std::string id, Command command);
    template <class Command>
    Task<RunAnswer> ask_for_run(std::string id, Command command);
    template <class Command>
    Task<RuntimeResult<>> ask_and_persist(std::string id, Command command);

    AgentRuntime& runtime_;
    EventBus& event_bus_;
    std::shared_ptr<SessionStorage> storage_;
    std::map<std::string, SessionHandle> handles_;
    AsyncMutex arrivals_;  ///< Held by the merge of a session that is not live.
};

}  // namespace orva
