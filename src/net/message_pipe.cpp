/*
 * Carries NUL-ended messages over two Asio pipes. `receive` gathers bytes in `received`, which all
 * copies of a connection share, until a NUL turns up; what follows that NUL stays there for the
 * next call. `send` writes a message and its NUL in one operation. A message that is too long, or
 * a send that was aborted, closes both ends, since the stream could no longer be divided into
 * messages.
 */
#include "net/message_pipe.h"

#include <type_traits>

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect_pipe.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>

#include "async/event_loop.h"
#include "net/sockets.h"

namespace orva {
namespace {

constexpr std::size_t read_size = 64 * 1024;

template <class Pipe>
typename Pipe::native_handle_type native(NativeHandle handle) {
    using Native = typename Pipe::native_handle_type;
    // Asio's native handle is a pointer on Windows and an integer elsewhere, and each needs its
    // own cast.
    if constexpr (std::is_pointer_v<Native>)
        return reinterpret_cast<Native>(handle.release());
    else
        return static_cast<Native>(handle.release());
}

}  // namespace

namespace detail {

class MessagePipeEnds {
public:
    explicit MessagePipeEnds(asio::io_context& context) : input(context), output(context) {}

    asio::readable_pipe input;
    asio::writable_pipe output;
    std::string received;      ///< What came after the last whole message.
    std::size_t searched = 0;  ///< How much of `received` holds no NUL.
};

}  // namespace detail

IoResult<MessagePipe> MessagePipe::open(NativeHandle to_peer, NativeHandle from_peer) {
    auto ends = std::make_shared<detail::MessagePipeEnds>(EventLoop::current().context());
    ErrorCode error;
    ends->output.assign(native<asio::writable_pipe>(std::move(to_peer)), error);
    if (!error) ends->input.assign(native<asio::readable_pipe>(std::move(from_peer)), error);
    if (error) return fail(to_io_error(error));
    return MessagePipe(std::move(ends));
}

IoResult<std::pair<MessagePipe, MessagePipe>> MessagePipe::pair() {
    auto& context = EventLoop::current().context();
    auto first = std::make_shared<detail::MessagePipeEnds>(context);
    auto second = std::make_shared<detail::MessagePipeEnds>(context);
    ErrorCode error;
    // Crosswise: what `second` writes `first` reads, and the other way round below.
    asio::connect_pipe(first->input, second->output, error);
    if (!error) asio::connect_pipe(second->input, first->output, error);
    if (error) return fail(to_io_error(error));
    return std::pair(MessagePipe(std::move(first)), MessagePipe(std::move(second)));
}

Task<Result<std::optional<std::string>>> MessagePipe::receive() const {
    // Keeps the ends alive while this waits, even if the `MessagePipe` it was called on is gone.
    const auto ends = ends_;
    std::string& received = ends->received;
    for (;;) {
        if (const auto end = received.find('\0', ends->searched); end != std::string::npos) {
            std::string message = received.substr(0, end);
            received.erase(0, end + 1);
            // What is left has not been searched yet. With "ab", NUL, "cd" received, the message
            // is "ab", "cd" stays, and the search starts again at its first byte.
            ends->searched = 0;
            co_return message;
        }
        // No NUL up to here, so the next round searches only the new bytes and a long message is
        // not scanned again with every read.
        ends->searched = received.size();
        if (received.size() > pipe_message_limit) {
            drop();
            co_return fail("a message is longer than {} bytes", pipe_message_limit);
        }
        const std::size_t kept = received.size();
        received.resize(kept + read_size);
        const auto [error, count] =
            co_await ends->input.async_read_some(asio::buffer(received.data() + kept, read_size), with_error);
        // Must come before every way out below: `resize` filled the room with NUL bytes, and any
        // left over would pass for the ends of empty messages in the next `receive`.
        received.resize(kept + count);
        unwind_if_cancelled(error);
        // Windows tells of a closed pipe as a broken one.
        const bool ended = error == asio::error::eof || error == asio::error::broken_pipe;
        // An end between messages is a normal close; with "ab" still held it is an error.
        if (ended && received.empty()) co_return std::nullopt;
        if (ended) co_return fail("the connection ended in the middle of a message");
        if (error) co_return fail(to_io_error(error).text());
    }
}

Task<Result<>> MessagePipe::send(std::string text) const {
    const auto ends = ends_;
    // The text must hold no NUL of its own, or the peer would read it as two messages.
    text.push_back('\0');
    const auto [error, count] = co_await asio::async_write(ends->output, asio::buffer(text), with_error);
    // Half a message cannot be taken back.
    if (error == asio::error::operation_aborted) drop();
    unwind_if_cancelled(error);
    if (error) co_return fail(to_io_error(error).text());
    co_return Result<>();
}

void MessagePipe::drop() const {
    ErrorCode ignored;
    ends_->input.close(ignored);
    ends_->output.close(ignored);
}

}  // namespace orva
