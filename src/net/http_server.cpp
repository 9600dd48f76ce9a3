#include "net/http_server.h"

#include <map>

#include "async/spawn.h"
#include "net/connection_reserve.h"
#include "net/http_connection.h"
#include "net/tcp.h"
#include "net/this_machine.h"
#include "support/scope_exit.h"

namespace orva {
namespace {

/// Counts the open connections of each remote address but loopback, so that no one address can take all
/// the descriptors.
class AddressCount {
public:
    explicit AddressCount(std::size_t per_address) : per_address_(per_address) {}

    /// False, and nothing counted, when `peer` has its limit already.
    bool admit(const SocketAddress& peer) {
        if (peer.is_loopback()) return true;
        std::size_t& count = open_[peer.ip];
        if (count >= per_address_) return false;
        ++count;
        return true;
    }

    void release(const SocketAddress& peer) {
        const auto found = open_.find(peer.ip);
        if (found != open_.end() && --found->second == 0) open_.erase(found);
    }

private:
    std::size_t per_address_;
    std::map<std::string, std::size_t> open_;
};

/// What the connections share, in one allocation that the last of them frees: they unwind only after the
/// accepting task when they are cancelled with it.
struct Serving {
    Serving(Router router, const HttpLimits& limits)
        : router(std::move(router)), count(limits.connections_per_address) {}

    Router router;
    AddressCount count;
    ThisMachine this_machine;
};

/// Counted among the connections of the loop, and of its address, until it ends.
Task<> serve_counted(TcpSocket socket, ConnectionPlace /*counted*/, std::shared_ptr<Serving> serving,
                     HttpLimits limits, SocketAddress peer) {
    const ScopeExit released([&serving, &peer] { serving->count.release(peer); });
    ThisMachine& this_machine = serving->this_machine;
    bool from_this_machine = this_machine.knows(peer);
    if (!from_this_machine)
        from_this_machine = co_await this_machine.has_address(peer, local_address(socket));
    co_await serve_http_connection(std::move(socket),
                                   std::shared_ptr<const Router>(serving, &serving->router), limits,
                                   from_this_machine);
}

Task<> accept_connections(std::unique_ptr<TcpListener> listener, std::shared_ptr<Serving> serving,
                          HttpLimits limits) {
    TaskGroup connections;
    while (true) {
        // Meanwhile a client waits in the system's queue of the port.
        ConnectionPlace place = co_await wait_for_connection_place(limits.spare_descriptors);
        TcpSocket socket = co_await listener->accept();
        SocketAddress peer = peer_address(socket);
        if (serving->count.admit(peer)) {
            connections.spawn(
                serve_counted(std::move(socket), std::move(place), serving, limits, std::move(peer)));
        }
    }
}

}  // namespace

IoResult<HttpServer> HttpServer::listen(const std::string& host, std::uint16_t port) {
    return HttpServer(std::make_unique<TcpListener>(TRY(TcpListener::listen(host, port))));
}

HttpServer::HttpServer(std::unique_ptr<TcpListener> listener)
    : addresses_(listener->addresses()), listener_(std::move(listener)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

Task<> HttpServer::serve(Router router, HttpLimits limits) {
    return accept_connections(std::move(listener_), std::make_shared<Serving>(std::move(router), limits),
                              limits);
}

}  // namespace orva
