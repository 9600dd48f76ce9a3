#include "net/tcp.h"

#include <atomic>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include "async/blocking.h"
#include "async/event_loop.h"
#include "async/timeout.h"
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

IoResult<tcp::acceptor> listen_at(const tcp::endpoint& endpoint, bool one_family) {
    tcp::acceptor acceptor(EventLoop::current().context());
    ErrorCode error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) TRY(bind_exclusively(acceptor.native_handle()));
    // Else an IPv6 socket would take IPv4 as well on some systems, and keep the IPv4 one from its port.
    if (!error && one_family && endpoint.address().is_v6())
        acceptor.set_option(asio::ip::v6_only(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
    if (error) return fail(to_io_error(error));
    return acceptor;
}

/// The address of the other family that a host of every interface or of loopback stands for too.
std::optional<asio::ip::address> counterpart(const asio::ip::address& address) {
    if (address == asio::ip::address_v4::any()) return asio::ip::address_v6::any();
    if (address == asio::ip::address_v6::any()) return asio::ip::address_v4::any();
    if (address == asio::ip::address_v4::loopback()) return asio::ip::address_v6::loopback();
    if (address == asio::ip::address_v6::loopback()) return asio::ip::address_v4::loopback();
    return std::nullopt;
}

/// Whether the system has no such family, or no such address of it, as a machine without IPv6.
bool lacks_family(const IoError& error) {
    return error.kind == IoError::Kind::AddressUnavailable ||
           error.code == static_cast<int>(asio::error::address_family_not_supported);
}

/// A machine without one family says so once, not once per port.
std::atomic<bool> told_of_missing_family = false;

void tell_of_unheld(const tcp::endpoint& unheld, const tcp::endpoint& held, const IoError& error) {
    const std::string family = unheld.address().is_v6() ? "IPv6" : "IPv4";
    if (lacks_family(error)) {
        if (told_of_missing_family.exchange(true)) return;
        log_error("[net] Este equipo no tiene {} ({}: {}): se escucha solo en {}.", family,
                  to_socket_address(unheld).text(), error, to_socket_address(held).text());
        return;
    }
    log_error("[net] No se pudo escuchar también en {} ({}): otro programa puede responder allí; se escucha "
              "solo en {}.",
              to_socket_address(unheld).text(), error, to_socket_address(held).text());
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

SocketAddress local_address(const TcpSocket& socket) {
    ErrorCode error;
    const tcp::endpoint local = socket.local_endpoint(error);
    return error ? SocketAddress() : to_socket_address(local);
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
    // Whatever the system's list of names says, loopback is meant, and in both families.
    const std::string literal = host == "localhost" ? "127.0.0.1" : host;
    for (const tcp::endpoint& endpoint : resolve(literal, port).value_or(std::vector<tcp::endpoint>())) {
        const auto other = counterpart(endpoint.address());
        auto acceptor = listen_at(endpoint, other.has_value());
        if (!acceptor) {
            last_error = acceptor.error();
            continue;
        }
        std::vector<Port> ports;
        ports.push_back({*std::move(acceptor)});
        if (other) {
            // Port 0 has become the one that the system chose.
            const tcp::endpoint companion(*other, ports.front().acceptor.local_endpoint().port());
            if (auto second = listen_at(companion, true)) {
                ports.push_back({*std::move(second)});
            } else {
                tell_of_unheld(companion, ports.front().acceptor.local_endpoint(), second.error());
            }
        }
        return TcpListener(std::move(ports));
    }
    return fail(last_error);
}

std::vector<SocketAddress> TcpListener::addresses() const {
    std::vector<SocketAddress> held;
    for (const Port& port : ports_) held.push_back(to_socket_address(port.acceptor.local_endpoint()));
    return held;
}

Task<> TcpListener::take(Port& port) {
    auto [error, socket] = co_await port.acceptor.async_accept(with_error);
    // One that came before the other port's could be stopped waits for the next call.
    if (error != asio::error::operation_aborted) port.taken.emplace(error, std::move(socket));
}

Task<std::pair<ErrorCode, TcpSocket>> TcpListener::next_result() {
    if (ports_.size() == 1) {
        auto [error, socket] = co_await ports_.front().acceptor.async_accept(with_error);
        unwind_if_cancelled(error);
        co_return std::pair{error, std::move(socket)};
    }
    while (true) {
        for (Port& port : ports_) {
            if (port.taken) co_return *std::exchange(port.taken, std::nullopt);
        }
        co_await race(take(ports_[0]), take(ports_[1]));
    }
}

Task<TcpSocket> TcpListener::accept() {
    for (bool reported = false;; reported = true) {
        auto [error, socket] = co_await next_result();
        if (!error) co_return without_delay(std::move(socket));
        if (!reported) log_error("[net] cannot accept a connection, retrying: {}", to_io_error(error));
        co_await sleep_for(accept_retry_pause);
    }
}

}  // namespace orva
