#pragma once

// Messages over a pair of pipes to another process, each ended by a NUL byte. Loop thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "async/task.h"
#include "platform/io_error.h"
#include "platform/native_handle.h"

namespace orva {

namespace detail {
class MessagePipeEnds;
}

/// A longer message fails the connection that receives it.
inline constexpr std::size_t pipe_message_limit = 64 * 1024 * 1024;

/// A connection over our ends of two pipes. Copies share it, and it is closed with the last of them and
/// of their waits. One task may receive while another sends; the peer sees its input end once the
/// connection is closed.
class MessagePipe {
public:
    /// Takes over `to_peer`, which we write, and `from_peer`, which we read.
    static IoResult<MessagePipe> open(NativeHandle to_peer, NativeHandle from_peer);

    /// Two connections whose peers are each other, both in this process.
    static IoResult<std::pair<MessagePipe, MessagePipe>> pair();

    /// The next message, without its NUL; nothing once the peer has closed its end between messages.
    Task<Result<std::optional<std::string>>> receive() const;

    /// Sends `text` with its NUL. Waits while the peer is behind. To be awaited by one task at a time.
    Task<Result<>> send(std::string text) const;

    /// Closes both ends at once. Whoever waits on them gets an error.
    void drop() const;

private:
    explicit MessagePipe(std::shared_ptr<detail::MessagePipeEnds> ends) : ends_(std::move(ends)) {}

    std::shared_ptr<detail::MessagePipeEnds> ends_;
};

}  // namespace orva
