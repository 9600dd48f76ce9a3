#pragma once

// Where HTTP clients are accepted and their requests handed to a `Router`, within limits that keep a slow or
// hostile client from costing anyone else. Loop thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "async/task.h"
#include "net/connection_reserve.h"
#include "net/router.h"
#include "net/socket_address.h"
#include "platform/io_error.h"

namespace orva {

class TcpListener;

struct HttpLimits {
    /// The request line and the headers together.
    std::size_t head_bytes = 64 * 1024;
    /// A connection is dropped when its next head has not come whole within this time.
    Duration head_patience = 10s;
    /// A request's body that moves no byte for this long is answered 408, and a reply that moves none
    /// ends its connection. Handlers and silent streams have no limit.
    Duration patience = 75s;
    /// A request's body must also come whole within this time from when it is read, and one second more
    /// for every `body_bytes_per_second` that have come; else it is answered 408.
    Duration body_patience = 20s;
    std::size_t body_bytes_per_second = 500;
    /// Open connections from one remote address; those beyond are closed at once. Loopback has no limit.
    std::size_t connections_per_address = 128;
    /// Descriptors that the connections of this and of every other server on the loop leave to the rest of
    /// the process, and at most half of its limit: a client beyond waits to be accepted until a connection
    /// ends (`wait_for_connection_place`).
    std::size_t spare_descriptors = default_spare_descriptors;
};

/// An HTTP/1.1 server on the current thread's loop. Whatever a client does costs only its own connection.
class HttpServer {
public:
    /// Binds and listens, as `TcpListener::listen` does; from then on clients can connect, and wait for
    /// `serve`. Port 0 picks a free port. Blocks while it looks up a `host` that is a name.
    static IoResult<HttpServer> listen(const std::string& host, std::uint16_t port);

    HttpServer(HttpServer&&) noexcept;
    HttpServer& operator=(HttpServer&&) noexcept;
    ~HttpServer();

    /// That of the host, then that of its other family when it is held too.
    const std::vector<SocketAddress>& addresses() const { return addresses_; }
    const SocketAddress& address() const { return addresses_.front(); }

    /// Serves until it is cancelled, which closes the port and cancels the connections with their handlers.
    /// To be called once; the task no longer needs this object.
    Task<> serve(Router router, HttpLimits limits = {});

private:
    explicit HttpServer(std::unique_ptr<TcpListener> listener);

    std::vector<SocketAddress> addresses_;
    std::unique_ptr<TcpListener> listener_;
};

}  // namespace orva
