/*
 * Checks that usable_ipv4 keeps the order of its input while leaving out loopback, tunnel and
 * all-zero addresses, and that local_ipv4 returns nothing without a network.
 */
#include "cluster/local_addresses.h"

#include <gmock/gmock.h>

namespace orva {
namespace {

TEST(LocalAddresses, LeaveOutLoopbackAndTunnels) {
    const InterfaceAddress interfaces[] = {
        {"lo", {127, 0, 0, 2}}, {"Wi-Fi", {192, 168, 1, 20}}, {"Tailscale", {100, 64, 0, 5}},
        {"wg0", {10, 0, 0, 2}}, {"Ethernet", {0, 0, 0, 0}},   {"vEthernet (WSL)", {172, 20, 0, 1}},
    };
    EXPECT_THAT(usable_ipv4(interfaces), testing::ElementsAre("192.168.1.20", "172.20.0.1"));
}

TEST(LocalAddresses, AreNoneWithoutANetwork) {
    // Asks the real machine, so it holds only where the tests run without a network.
    EXPECT_THAT(local_ipv4(), testing::IsEmpty());
}

}  // namespace
}  // namespace orva
