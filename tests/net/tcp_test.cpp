#include "net/tcp.h"

#include <set>

#include <boost/asio/ip/v6_only.hpp>

#include "async/event_loop.h"
#include "async/timeout.h"
#include "support/log.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

std::string texts(const std::vector<SocketAddress>& addresses) {
    std::vector<std::string> texts;
    for (const SocketAddress& address : addresses) texts.push_back(address.text());
    return join(texts, " ");
}

ASYNC_TEST(TcpListener, HoldsLoopbackAndEveryInterfaceInBothFamilies) {
    const struct {
        const char* host;
        const char* held;  ///< "{0}" is the port.
        const char* beside;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1:{0} [::1]:{0}", "::1"}, {"localhost", "127.0.0.1:{0} [::1]:{0}", "::1"},
        {"::1", "[::1]:{0} 127.0.0.1:{0}", "127.0.0.1"}, {"0.0.0.0", "0.0.0.0:{0} [::]:{0}", "::1"},
        {"::", "[::]:{0} 0.0.0.0:{0}", "127.0.0.1"},
    };
    for (const auto& [host, held, beside] : cases) {
        const LogCapture log;
        TcpListener listener = must(TcpListener::listen(host, 0));
        const std::uint16_t port = listener.address().port;
        EXPECT_EQ(texts(listener.addresses()), fmt::format(fmt::runtime(held), port));
        EXPECT_FALSE(TcpListener::listen(beside, port)) << host << " leaves " << beside << " to others";
        EXPECT_TRUE(log.lines().empty()) << join(log.lines(), "\n");

        for (const char* client : {"127.0.0.1", "::1"}) {
            const TcpSocket connected = must(co_await connect_tcp(client, port));
            const TcpSocket accepted = co_await listener.accept();
            EXPECT_EQ(peer_address(accepted).ip, client) << host;
        }
    }

    // Another address of loopback is only itself.
    const TcpListener single = must(TcpListener::listen("127.0.0.2", 0));
    EXPECT_EQ(single.addresses().size(), 1u);
}

// Whichever family's wait is stopped when the other's ends, no client is lost or handed out twice.
ASYNC_TEST(TcpListener, TakesEachClientOfEitherFamilyOnce) {
    TcpListener listener = must(TcpListener::listen("127.0.0.1", 0));
    const std::uint16_t port = listener.address().port;
    const auto next = [&listener]() -> Task<std::optional<TcpSocket>> {
        return with_timeout(2s, listener.accept());
    };

    // Cancelled while nobody came, as when the server stops; it leaves nothing that a later call trips on.
    EXPECT_FALSE(co_await with_timeout(5ms, listener.accept()));

    std::vector<TcpSocket> clients;
    std::set<std::string> waiting;
    for (int round = 0; round < 3; ++round) {
        // Both families have clients waiting at once, and in turn one at a time.
        for (const char* host : {"127.0.0.1", "::1", "::1", "127.0.0.1", "::1"}) {
            clients.push_back(must(co_await connect_tcp(host, port)));
            waiting.insert(to_socket_address(clients.back().local_endpoint()).text());
        }
        while (!waiting.empty()) {
            std::optional<TcpSocket> accepted = co_await next();
            CO_ASSERT(accepted.has_value());
            EXPECT_EQ(waiting.erase(peer_address(*accepted).text()), 1u) << peer_address(*accepted).text();
        }
        for (const char* host : {"::1", "127.0.0.1"}) {
            clients.push_back(must(co_await connect_tcp(host, port)));
            const std::optional<TcpSocket> accepted = co_await next();
            CO_ASSERT(accepted.has_value());
            EXPECT_EQ(peer_address(*accepted), to_socket_address(clients.back().local_endpoint()));
        }
    }
    EXPECT_FALSE(co_await with_timeout(20ms, listener.accept()));
}

ASYNC_TEST(TcpListener, SeesAPeerOfIpv4ThroughASocketOfBothFamiliesAsThatAddress) {
    asio::ip::tcp::acceptor both(EventLoop::current().context());
    both.open(asio::ip::tcp::v6());
    both.set_option(asio::ip::v6_only(false));
    both.bind({asio::ip::address_v6::any(), 0});
    both.listen();

    const TcpSocket connected = must(co_await connect_tcp("127.0.0.1", both.local_endpoint().port()));
    const TcpSocket accepted = co_await both.async_accept(asio::use_awaitable);
    CO_ASSERT(accepted.remote_endpoint().address().is_v6());
    EXPECT_EQ(peer_address(accepted).ip, "127.0.0.1");
    EXPECT_TRUE(peer_address(accepted).is_loopback());
}

// The gate asks it of every request's host: "127.1" or "010.0.0.1" reach the same machine, but only the
// written form is an address, and anything else is judged as a name.
TEST(IpAddress, IsAnAddressOnlyAsItIsWritten) {
    for (const char* address : {"127.0.0.1", "10.0.0.5", "255.255.255.255", "0.0.0.0", "::1", "fe80::1"})
        EXPECT_TRUE(is_ip_address(address)) << address;
    for (const char* other : {"127.1", "010.0.0.1", "10.0.0.256", "1.2.3.4.", " 1.2.3.4", "[::1]",
                              "localhost", "rebind.example", ""})
        EXPECT_FALSE(is_ip_address(other)) << other;
}

}  // namespace
}  // namespace orva
