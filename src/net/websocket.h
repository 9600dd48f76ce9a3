#pragma once

// WebSocket connections, without TLS. Loop thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "net/http.h"
#include "net/socket_address.h"
#include "platform/io_error.h"

namespace orva {

class TcpListener;

namespace detail {
class WebSocketStream;
}

/// A longer message fails the connection that receives it.
inline constexpr std::size_t websocket_message_limit = 64 * 1024 * 1024;

struct WebSocketMessage {
    std::string data;
    bool is_text = true;  ///< Text has been checked to be UTF-8.
};

/// An open connection. Copies share it, and it is dropped with the last of them and of their waits.
///
/// One task may receive while any number send. Cancelling a wait that has reached the socket drops the
/// connection, since half a frame cannot be taken back.
class WebSocket {
public:
    explicit WebSocket(std::shared_ptr<detail::WebSocketStream> stream) : stream_(std::move(stream)) {}

    /// The next message; nothing once the connection was closed in order. Answers pings while it waits.
    Task<Result<std::optional<WebSocketMessage>>> receive() const;

    /// Sends a text message, after those that were asked for earlier. Waits while the peer is behind.
    Task<Result<>> send(std::string text) const;

    /// Says goodbye, and waits a few seconds at most for the peer's answer.
    Task<> close() const;

    /// Ends the connection at once. Whoever waits on it gets an error.
    void drop() const;

private:
    std::shared_ptr<detail::WebSocketStream> stream_;
};

/// Connects to "ws://host[:port][/path]". No "Origin" is sent unless `headers` has one.
Task<Result<WebSocket>> connect_websocket(std::string url, Headers headers = {});

/// A client that has connected, and whose opening request has not been read.
class WebSocketHandshake {
public:
    /// What a valid opening request shows.
    struct Opening {
        std::string_view target;  ///< Its path and query, as sent.
        const Headers& headers;
    };

    /// Decides on a valid opening request: nothing admits it, a status answers it instead, such as 403.
    using Admission = std::function<std::optional<int>(const Opening&)>;

    WebSocketHandshake(std::shared_ptr<detail::WebSocketStream> stream, SocketAddress peer)
        : stream_(std::move(stream)), peer_(std::move(peer)) {}

    const SocketAddress& peer() const { return peer_; }

    /// Reads the request and answers it: with the status that `admits` says, if any. Gives up on a client
    /// that takes longer than `limit`. To be called once, in the client's own task.
    Task<Result<WebSocket>> complete(Admission admits, Duration limit = 30s);

private:
    std::shared_ptr<detail::WebSocketStream> stream_;
    SocketAddress peer_;
};

class WebSocketServer {
public:
    /// Port 0 picks a free port. Blocks while it looks up a `host` that is a name.
    static IoResult<WebSocketServer> listen(const std::string& host, std::uint16_t port);

    SocketAddress address() const;

    /// Waits for the next client, and for a connection's place while the servers of this loop have none to
    /// spare (`wait_for_connection_place`). Sits out failures, such as a lack of descriptors.
    Task<WebSocketHandshake> accept() const;

private:
    explicit WebSocketServer(std::shared_ptr<TcpListener> listener) : listener_(std::move(listener)) {}

    std::shared_ptr<TcpListener> listener_;
};

}  // namespace orva
