/*
 * Serves a single route from an HTTP server inside this process and compares its rate with nginx.
 * Both replies come from `get_status`, so a change to it changes the two sides alike.
 */
#include "bench/http_load.h"
#include "tests/support/test_server.h"

namespace orva::bench {
namespace {

Json get_status() {
    return {{"status", "ok"}};
}

Task<Rows> measure_http_server() {
    std::monostate no_state;
    const RouteFor<std::monostate> routes[] = {{Method::Get, "/api/v1/status", get_status}};
    Router router;
    router.add(routes, no_state);
    const test::TestServer server(std::move(router));

    co_return Rows{co_await compare_with_nginx("HTTP server, small JSON reply", server.url("/api/v1/status"),
                                               {}, to_text(get_status()), at_least(0.8))};
}

const Benchmark http_server("http_server", measure_http_server);

}  // namespace
}  // namespace orva::bench
