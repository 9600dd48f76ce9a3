#include "net/http_server.h"

#include <map>

#include "async/spawn.h"
#include "net/http_connection.h"
#include "net/tcp.h"
#include "platform/system.h"
#include "support/scope_exit.h"

namespace orva {
namespace {

/// Counts the open connections, in all and of each remote address but loopback, so that no one address
/// can take all the descriptors, and all of them together leave some to the rest of the process.
class ConnectionCount {
public:
    explicit ConnectionCount(const HttpLimits& limits)
        : per_address_(limits.connections_per_address), spare_(limits.spare_descriptors) {}

    /// False, and nothing counted, when `peer` has its limit already.
    bool admit(const SocketAddress& peer) {
        if (!peer.is_loopback()) {
            std::size_t& count = per_address_open_[peer.ip];
            if (count >= per_address_) return false;
            ++count;
        }
        ++open_;
        return true;
    }

    void release(const SocketAddress& peer) {
        --open_;
        const auto found = per_address_open_.find(peer.ip);
        if (found != per_address_open_.end() && --found->second == 0) per_address_open_.erase(found);
        released_.notify();
    }

    /// Waits while one more connection would take the descriptors that are left to the rest of the process,
    /// until one of those that are open ends. The limit is read each time, as it may change while the
    /// process runs.
    Task<> wait_for_room() {
        while (open_ > 0) {
            const auto limit = descriptor_limit();
            if (!limit || open_ < *limit - std::min(spare_, *limit / 2)) co_return;
            co_await released_.wait();
        }
    }

private:
    std::size_t per_address_;
    std::size_t spare_;
    std::size_t open_ = 0;
    std::map<std::string, std::size_t> per_address_open_;
    Notifier released_;
};

/// What the connections share, in one allocation that the last of them frees: they unwind only after the
/// accepting task when they are cancelled with it.
struct Serving {
    Serving(Router router, const HttpLimits& limits) : router(std::move(router)), count(limits) {}

    Router router;
    ConnectionCount count;
};

Task<> serve_counted(TcpSocket socket, std::shared_ptr<Serving> serving, HttpLimits limits,
                     SocketAddress peer) {
    const ScopeExit released([&serving, &peer] { serving->count.release(peer); });
    co_await serve_http_connection(std::move(socket),
                                   std::shared_ptr<const Router>(serving, &serving->router), limits);
}

Task<> accept_connections(std::unique_ptr<TcpListener> listener, std::shared_ptr<Serving> serving,
                          HttpLimits limits) {
    TaskGroup connections;
    while (true) {
        // Meanwhile a client waits in the system's queue of the port.
        co_await serving->count.wait_for_room();
        TcpSocket socket = co_await listener->accept();
        SocketAddress peer = peer_address(socket);
        if (serving->count.admit(peer)) {
            connections.spawn(serve_counted(std::move(socket), serving, limits, std::move(peer)));
        }
    }
}

}  // namespace

IoResult<HttpServer> HttpServer::listen(const std::string& host, std::uint16_t port) {
    return HttpServer(std::make_unique<TcpListener>(TRY(TcpListener::listen(host, port))));
}

HttpServer::HttpServer(std::unique_ptr<TcpListener> listener)
    : address_(listener->address()), listener_(std::move(listener)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

Task<> HttpServer::serve(Router router, HttpLimits limits) {
    return accept_connections(std::move(listener_), std::make_shared<Serving>(std::move(router), limits),
                              limits);
}

}  // namespace orva
