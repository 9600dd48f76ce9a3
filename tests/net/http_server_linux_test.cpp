#include <sys/resource.h>

#include "async/timeout.h"
#include "async/timer.h"
#include "net/tcp.h"
#include "support/log.h"
#include "support/scope_exit.h"
#include "tests/support/async_test.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace orva {
namespace {

ASYNC_TEST(HttpServer, SitsOutALackOfDescriptors) {
    const LogCapture log;
    HttpServer server = test::must(HttpServer::listen("127.0.0.1", 0));
    auto client = co_await test::RawClient::connect(server.address().port);
    co_await client.send(test::request_bytes("GET /"));

    // UndefinedBehaviorSanitizer needs a descriptor the first time that it checks a dynamic type: here those
    // of a failed listen, of the loop's timer and of a wait for a client on both families that is cancelled.
    EXPECT_FALSE(HttpServer::listen("127.0.0.1", server.address().port));
    co_await sleep_for(1ms);
    TcpListener unvisited = test::must(TcpListener::listen("127.0.0.1", 0));
    co_await with_timeout(1ms, [&]() -> Task<> { co_await unvisited.accept(); }());

    rlimit usual{};
    CO_ASSERT(getrlimit(RLIMIT_NOFILE, &usual) == 0);
    const rlimit none{.rlim_cur = 0, .rlim_max = usual.rlim_max};
    const TaskHandle serving = spawn(server.serve(Router()));
    {
        CO_ASSERT(setrlimit(RLIMIT_NOFILE, &none) == 0);
        const ScopeExit restore([&] { setrlimit(RLIMIT_NOFILE, &usual); });
        CO_ASSERT(co_await test::eventually([&] { return log.contains("cannot accept"); }));
    }
    EXPECT_EQ((co_await client.read_reply()).status, 404);
}

}  // namespace
}  // namespace orva
