#pragma once

// TCP for the servers and clients of this folder. Loop thread only.

#include <cstdint>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "net/sockets.h"

namespace orva {

using TcpSocket = asio::ip::tcp::socket;

/// Empty when the peer has reset the connection already.
SocketAddress peer_address(const TcpSocket& socket);

/// A connection that sends without delay.
Task<IoResult<TcpSocket>> connect_tcp(std::string host, std::uint16_t port);

class TcpListener {
public:
    /// Listens on the first address of `host` that can be bound. Blocks while it looks up a name.
    static IoResult<TcpListener> listen(const std::string& host, std::uint16_t port);

    SocketAddress address() const { return to_socket_address(acceptor_.local_endpoint()); }

    /// The next connection, which sends without delay. Sits out failures, such as a lack of descriptors.
    Task<TcpSocket> accept();

private:
    explicit TcpListener(asio::ip::tcp::acceptor acceptor) : acceptor_(std::move(acceptor)) {}

    asio::ip::tcp::acceptor acceptor_;
};

}  // namespace orva
