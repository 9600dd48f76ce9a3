#pragma once

// How the engine takes in a model's streamed reply while front ends watch it come. Loop thread only.

#include <functional>
#include <optional>
#include <string>

#include "async/channel.h"
#include "providers/chat_provider.h"
#include "runtime/events.h"

namespace orva {

struct StreamedReply {
    Message message{.role = Role::Assistant};
    std::optional<TokenUsage> usage;
    /// Why the reply broke off; `message` then holds what had come.
    std::optional<chat_event::Error> stream_error;
};

/// Sees to an event at once, where it can, so that it need not be queued: gives the wait for the event to
/// be seen to, or nothing, and then the event is as it was.
using HandOver = std::function<std::optional<Task<>>(AgentEvent&)>;

/// Gathers a streamed reply, and passes its text and reasoning on as they come: to `hand_over` while
/// nothing waits in `events` before them and it takes them, else to `events`.
Task<StreamedReply> receive_reply(ChatStream stream, const Sender<AgentEvent>& events,
                                  const HandOver& hand_over = {});

}  // namespace orva
