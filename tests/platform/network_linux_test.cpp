/*
 * Adds routes with the ip tool and checks which of them own_addresses() counts as this machine's
 * own ranges.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/network.h"

namespace orva {
namespace {

using testing::Contains;
using testing::Field;
using testing::Not;

void run(const char* command) {
    ASSERT_EQ(std::system(command), 0) << command;
}

// Each test has a network of its own, where it may add routes.
TEST(Network, TheRangesOfTheLocalRoutingTableAreThisMachines) {
    run("ip route add local 10.98.0.0/23 dev lo");
    run("ip -6 route add local fd00:98::/64 dev lo");
    // Same type and device as the others, but in table 100, so the route's type alone must not
    // decide.
    run("ip route add local 10.99.0.0/16 dev lo table 100");

    const OwnAddresses own = own_addresses().value();
    const auto held_by = [](const auto& ranges, const auto& address) {
        return std::ranges::any_of(ranges, [&](const auto& range) { return range.holds(address); });
    };
    EXPECT_TRUE(held_by(own.ipv4_ranges, Ipv4Octets{10, 98, 1, 255}));
    EXPECT_FALSE(held_by(own.ipv4_ranges, Ipv4Octets{10, 98, 2, 0}));
    EXPECT_TRUE(held_by(own.ipv4_ranges, Ipv4Octets{127, 3, 2, 1}));
    EXPECT_FALSE(held_by(own.ipv4_ranges, Ipv4Octets{10, 99, 0, 1})) << "a table that only some traffic uses";
    EXPECT_TRUE(held_by(own.ipv6_ranges, Ipv6Octets{0xfd, 0, 0, 0x98, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(held_by(own.ipv6_ranges, Ipv6Octets{0xfd, 0, 0, 0x99}));
    // IPv6 multicast is ff00::/8, so a range of length 8 would mean that it had slipped in.
    EXPECT_THAT(own.ipv6_ranges, Not(Contains(Field(&AddressRange<Ipv6Octets>::length, 8))))
        << "multicast is not delivered as a local route";
}

}  // namespace
}  // namespace orva
