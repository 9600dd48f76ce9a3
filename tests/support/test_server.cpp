/*
 * Listens first, so the port is known when the constructor returns, then serves in a spawned task.
 */
#include "tests/support/test_server.h"

#include "tests/support/async_test.h"

namespace orva::test {

TestServer::TestServer(Router router, HttpLimits limits) {
    HttpServer server = must(HttpServer::listen("127.0.0.1", 0));
    // Port 0 asks for a free one; this is the one given.
    port_ = server.address().port;
    serving_ = spawn(server.serve(std::move(router), limits));
}

std::string TestServer::url(std::string_view target) const {
    return fmt::format("http://127.0.0.1:{}{}", port_, target);
}

}  // namespace orva::test
