#include "net/http_server.h"

#include "async/spawn.h"
#include "net/http_connection.h"
#include "net/tcp.h"

namespace orva {
namespace {

Task<> accept_connections(std::unique_ptr<TcpListener> listener, std::shared_ptr<const Router> router,
                          HttpLimits limits) {
    TaskGroup connections;
    while (true) connections.spawn(serve_http_connection(co_await listener->accept(), router, limits));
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
    return accept_connections(std::move(listener_), std::make_shared<const Router>(std::move(router)),
                              limits);
}

}  // namespace orva
