#include "net/tcp.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>

#include "async/blocking.h"
#include "async/event_loop.h"
#include "async/timer.h"
#include "platform/network.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

using asio::ip::tcp;

constexpr Duration accept_retry_pause = 50ms;

/// Blocks unless `host` is an address. Safe from any thread.
IoResult<std::vector<tcp::endpoint>> resolve(const std::string& host, std::uint16_t port) {
    ErrorCode error;
    const asio::ip::address address = asio::ip::make_address(trim(host, "[]"), error);
    if (!error) return std::vector{tcp::endpoint(address, port)};

    asio::io_context context;
    const auto entries =
        tcp::resolver(context).resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
    if (error) return fail(to_io_error(error));
    return std::vector<tcp::endpoint>(entries.begin(), entries.end());
}

IoResult<tcp::acceptor> listen_at(const tcp::endpoint& endpoint) {
    tcp::acceptor acceptor(EventLoop::current().context());
    ErrorCode error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) TRY(bind_exclusively(acceptor.native_handle()));
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
    if (error) return fail(to_io_error(error));
    return acceptor;
}

TcpSocket without_delay(TcpSocket socket) {
    ErrorCode ignored;  // A connection that is lost already fails at its first use.
    socket.set_option(tcp::no_delay(true), ignored);
    return socket;
}

}  // namespace

SocketAddress peer_address(const TcpSocket& socket) {
    ErrorCode error;
    const tcp::endpoint peer = socket.remote_endpoint(error);
    return error ? SocketAddress() : to_socket_address(peer);
}

Task<IoResult<TcpSocket>> connect_tcp(std::string host, std::uint16_t port) {
    const auto endpoints = co_await blocking([host, port] { return resolve(host, port); });
    if (!endpoints) co_return fail(endpoints.error());

    TcpSocket socket(EventLoop::current().context());
    const auto [error, reached] = co_await asio::async_connect(socket, *endpoints, with_error);
    unwind_if_cancelled(error);
    if (error) co_return fail(to_io_error(error));
    co_return without_delay(std::move(socket));
}

IoResult<TcpListener> TcpListener::listen(const std::string& host, std::uint16_t port) {
    IoError last_error{.message = "could not resolve to any address"};
    // The resolver would choose addresses of its own for an empty host.
    if (host.empty()) return fail(last_error);
    for (const tcp::endpoint& endpoint : resolve(host, port).value_or(std::vector<tcp::endpoint>())) {
        auto acceptor = listen_at(endpoint);
        if (acceptor) return TcpListener(*std::move(acceptor));
        last_error = acceptor.error();
    }
    return fail(last_error);
}

Task<TcpSocket> TcpListener::accept() {
    for (bool reported = false;; reported = true) {
        auto [error, socket] = co_await acceptor_.async_accept(with_error);
        unwind_if_cancelled(error);
        if (!error) co_return without_delay(std::move(socket));
        if (!reported) log_error("[net] cannot accept a connection, retrying: {}", to_io_error(error));
        co_await sleep_for(accept_retry_pause);
    }
}

}  // namespace orva
