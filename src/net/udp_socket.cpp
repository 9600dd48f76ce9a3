/*
 * Sends and receives IPv4 datagrams through one shared Asio socket, and finds the local address
 * used towards a target. Targets are parsed from text first, so a bad one fails before the network
 * is touched. Each send or receive holds the shared state for as long as it runs.
 */
#include "net/udp_socket.h"

#include <boost/asio/ip/udp.hpp>

#include "async/event_loop.h"
#include "net/sockets.h"
#include "platform/network.h"

namespace orva {
namespace {

using asio::ip::udp;

// Takes numeric IPv4 only: a host name or an IPv6 address ends as InvalidInput, with no lookup.
IoResult<udp::endpoint> to_endpoint(const SocketAddress& target) {
    ErrorCode error;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(target.ip, error);
    if (error) return fail(IoError{IoError::Kind::InvalidInput, "invalid IPv4 address"});
    return udp::endpoint(address, target.port);
}

}  // namespace

struct UdpSocket::State {
    udp::socket socket{EventLoop::current().context()};
};

IoResult<UdpSocket> UdpSocket::bind(std::uint16_t port) {
    auto state = std::make_shared<State>();
    udp::socket& socket = state->socket;
    ErrorCode error;
    socket.open(udp::v4(), error);
    // Sharing is asked for only with a fixed port, not with one that the system picks. It must be
    // set before the bind to have effect. Each step runs only if those before it succeeded, so
    // `error` keeps the first failure.
    if (!error) socket.set_option(udp::socket::reuse_address(port != 0), error);
    if (!error) socket.set_option(udp::socket::broadcast(true), error);
    if (!error) socket.bind(udp::endpoint(udp::v4(), port), error);
    if (error) return fail(to_io_error(error));
    return UdpSocket(std::move(state));
}

std::uint16_t UdpSocket::port() const {
    return state_->socket.local_endpoint().port();
}

Task<IoResult<>> UdpSocket::send_to(SocketAddress target, std::string bytes) const {
    // Keeps the socket open until the send ends, even if the last UdpSocket goes meanwhile.
    const auto state = state_;
    const udp::endpoint endpoint = CO_TRY(to_endpoint(target));
    const auto [error, count] =
        co_await state->socket.async_send_to(asio::buffer(bytes), endpoint, with_error);
    unwind_if_cancelled(error);
    if (error) co_return fail(to_io_error(error));
    co_return IoResult<>();
}

Task<IoResult<Datagram>> UdpSocket::receive(std::size_t limit) const {
    const auto state = state_;
    std::string bytes(limit, '\0');
    udp::endpoint sender;
    const auto [error, count] =
        co_await state->socket.async_receive_from(asio::buffer(bytes), sender, with_error);
    unwind_if_cancelled(error);
    if (error) co_return fail(to_io_error(error));
    // The buffer was made `limit` bytes long; with a limit of 1500 and a datagram of 20 bytes, 20
    // remain.
    bytes.resize(count);
    co_return Datagram{std::move(bytes), to_socket_address(sender)};
}

IoResult<std::string> local_ip_towards(const SocketAddress& target) {
    const udp::endpoint endpoint = TRY(to_endpoint(target));
    const auto source = TRY(source_address_towards(endpoint.address().to_v4().to_bytes(), target.port));
    return asio::ip::address_v4(source).to_string();
}

}  // namespace orva
