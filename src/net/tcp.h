#pragma once

// TCP for the servers and clients of this folder. Loop thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "net/sockets.h"

namespace orva {

using TcpSocket = asio::ip::tcp::socket;

/// Empty when the peer has reset the connection already.
SocketAddress peer_address(const TcpSocket& socket);
/// Where the peer reached this machine; empty when it has reset the connection already.
SocketAddress local_address(const TcpSocket& socket);

/// A connection that sends without delay.
Task<IoResult<TcpSocket>> connect_tcp(std::string host, std::uint16_t port);

class TcpListener {
public:
    /// Listens on the first address of `host` that can be bound. Every interface ("0.0.0.0", "::") and
    /// loopback ("127.0.0.1", "::1", "localhost") are held in both families, so that nobody else can answer
    /// for the other one; when that one cannot be bound, the log says so and `host` alone serves. Blocks
    /// while it looks up a name.
    static IoResult<TcpListener> listen(const std::string& host, std::uint16_t port);

    /// That of `host` first.
    std::vector<SocketAddress> addresses() const;
    SocketAddress address() const { return addresses().front(); }

    /// The next connection on any of the addresses, which sends without delay. Sits out failures, such as
    /// a lack of descriptors.
    Task<TcpSocket> accept();

private:
    struct Port {
        asio::ip::tcp::acceptor acceptor;
        /// Taken while the other port's was being taken, for the next `accept`.
        std::optional<std::pair<ErrorCode, TcpSocket>> taken;
    };

    explicit TcpListener(std::vector<Port> ports) : ports_(std::move(ports)) {}

    Task<std::pair<ErrorCode, TcpSocket>> next_result();
    Task<> take(Port& port);

    std::vector<Port> ports_;
};

}  // namespace orva
