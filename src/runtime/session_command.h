#pragma once

// What can be asked of a session's actor. A command that is dropped unanswered closes its `reply`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "async/channel.h"
#include "core/message.h"
#include "runtime/engine.h"
#include "runtime/error.h"
#include "runtime/events.h"

namespace orva {

/// Where a request wants the events of its own run, if it does. They go to the bus in any case.
using RequestEvents = std::optional<Sender<DomainEvent>>;

/// Gives the session the system prompt of a run, as that run begins.
using PromptComposer = std::function<Task<>()>;

template <class T = void>
using CommandReply = OneShot<RuntimeResult<T>>;

/// The answer to a command that starts a run: its final text once the session is saved, or why there is
/// none, and whether the bus has been told why already.
struct RunAnswer {
    RuntimeResult<std::string> outcome;
    bool published = false;
};

/// Where the `RunAnswer` to a queued command comes.
using PendingRun = Receiver<RunAnswer>;

namespace session_command {

/// Answered once the session is saved; the run's failure goes to the bus too. Refused while another run
/// is active.
struct SendPrompt {
    std::string prompt;
    RequestEvents events = {};
    PromptComposer compose = {};
    OneShot<RunAnswer> reply = {};
};

/// Like `SendPrompt` for the last of `messages`; the others replace the session's history.
struct SendMessages {
    std::vector<Message> messages;
    std::optional<std::string> system = {};
    std::optional<float> temperature = {};
    std::optional<std::uint32_t> max_tokens = {};
    ToolMode tool_mode = ToolMode::Manual;
    RequestEvents events = {};
    OneShot<RunAnswer> reply = {};
};

struct Cancel {
    /// Spare the run unless its request had a stream whose reader has left.
    bool only_if_abandoned = false;
    CommandReply<> reply = {};
};

/// The user's decision on a call that waits for consent (`is_error` refuses it), or else a call's result.
struct ToolResponse {
    std::string tool_call_id;
    std::string output;
    bool is_error = false;
    /// Refused with `NotAwaited`, and kept nowhere, unless a call of the active run awaits it.
    bool only_if_awaited = false;
    CommandReply<> reply = {};
};

/// Ends the active run, or the actor when there is none.
struct Shutdown {};

}  // namespace session_command

using SessionCommand =
    std::variant<session_command::SendPrompt, session_command::SendMessages, session_command::Cancel,
                 session_command::ToolResponse, session_command::Shutdown>;

/// The id of a refusal that names no call. It refuses the one that has waited longest for consent.
inline constexpr std::string_view unnamed_refusal_id = "permission_denied";

}  // namespace orva
