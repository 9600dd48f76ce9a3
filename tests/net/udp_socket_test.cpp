/*
 * Datagrams are sent over loopback between sockets that share a port, and address helpers are
 * checked for what they accept as an address and as loopback.
 */
#include "net/udp_socket.h"

#include "async/timeout.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

ASYNC_TEST(UdpSocket, ABroadcastReachesEverySocketOnThePort) {
    const UdpSocket sockets[] = {must(UdpSocket::bind(41000)), must(UdpSocket::bind(41000))};
    // The abandoned receive must leave the socket usable, as it takes a datagram below.
    EXPECT_FALSE(co_await with_timeout(1ms, sockets[0].receive(64)));

    // This is the broadcast address of the loopback network; the sending socket gets its own
    // datagram too.
    must(co_await sockets[0].send_to({"127.255.255.255", 41000}, "here"));
    for (const UdpSocket& socket : sockets) {
        const Datagram datagram = must(co_await socket.receive(64));
        EXPECT_EQ(datagram.bytes, "here");
        EXPECT_EQ(datagram.sender.text(), "127.0.0.1:41000");
    }
}

ASYNC_TEST(UdpSocket, ReportsATargetThatIsNoAddress) {
    const UdpSocket socket = must(UdpSocket::bind(0));
    // A host name is refused, not looked up.
    EXPECT_FALSE(co_await socket.send_to({"localhost", 9}, "x"));
    EXPECT_FALSE(local_ip_towards({"localhost", 9}));
    EXPECT_EQ(must(local_ip_towards({"127.0.0.1", 9})), "127.0.0.1");
}

TEST(SocketAddress, KnowsLoopbackInBothFamilies) {
    // An IPv4 address mapped into IPv6 is judged by the IPv4 part.
    for (const char* ip : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(SocketAddress{ip}.is_loopback()) << ip;
    }
    for (const char* ip : {"", "0.0.0.0", "192.168.1.127", "::", "::ffff:10.0.0.1"}) {
        EXPECT_FALSE(SocketAddress{ip}.is_loopback()) << ip;
    }
    EXPECT_EQ((SocketAddress{"::1", 80}.text()), "[::1]:80");
}

}  // namespace
}  // namespace orva
