#pragma once

#include <string>

#include "async/channel.h"
#include "net/websocket.h"

namespace orva {

/// Sends what is queued until the queue or the connection ends. With this as its only writer, a connection
/// holds up no task that has something to say, and is not dropped when such a task is cancelled.
/// `Connection` is a `WebSocket` or a `MessagePipe`.
template <class Connection>
Task<> send_outbox(Connection socket, Receiver<std::string> outbox) {
    while (auto text = co_await outbox.receive()) {
        if (!co_await socket.send(*std::move(text))) break;
    }
}

}  // namespace orva
