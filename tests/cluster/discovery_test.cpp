/*
 * Follows discovery from the beacon on the wire to the choice of a master. Beacons are read
 * strictly and written in full, `elect_primary` picks a winner among the peers, and `PeerTable`
 * keeps peers by last sighting and derives its role and the master's address from that election.
 * An empty election result means that this node itself wins. Times are passed in by hand where
 * silence matters, so no test has to sleep.
 */
#include "cluster/beacon.h"
#include "cluster/election.h"
#include "cluster/peer_table.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using testing::ElementsAre;

// Has only what a beacon cannot do without; the first test shows the defaults filled in for the
// rest.
constexpr std::string_view least_beacon =
    R"({"type":"ORVA_BEACON","host":"10.0.0.2","port":7779,"version":"1","device":"d","score":9})";

PeerInfo body(std::string host, std::uint16_t port, std::uint32_t score, std::string type = "daemon") {
    return {.host = std::move(host), .port = port, .peer_type = std::move(type), .score = score};
}

TEST(Beacon, IsWrittenInFullWithTheDefaultsOfAShortOne) {
    EXPECT_EQ(write_beacon(test::must(read_beacon(least_beacon))),
              R"({"type":"ORVA_BEACON","host":"10.0.0.2","port":7779,"version":"1","device":"d",)"
              R"("peer_type":"daemon","install_type":"daemon","capabilities":{"mic":false,"speaker":false,)"
              R"("camera":false,"gpu":false,"stt":false,"tts":false,"storage":false,"display":false,)"
              R"("input":false},"score":9,"instance_id":null})");
}

TEST(Beacon, AnyFaultDropsIt) {
    const std::pair<const char*, const char*> faults[] = {
        {"ORVA_BEACON", "orva_beacon"},
        {"7779", "65536"},
        {R"(,"score":9)", ""},
        {"9}", R"(9,"capabilities":null})"},
        {"10.0.0.2", "evil.example"},
        {"10.0.0.2", "10.0.0.2/x?"},
        {"10.0.0.2", "10.0.2"},
        {"10.0.0.2", R"(10.0.0.2\u0000@1)"},
        {"10.0.0.2", "::1"},
    };
    for (const auto& [good, bad] : faults)
        EXPECT_FALSE(read_beacon(replace_all(least_beacon, good, bad))) << bad;
}

TEST(Beacon, IsOurOwnByInstanceAndOnlyWithoutOneByAddress) {
    // The instance id decides when the beacon has one, so "other" at our very address is a
    // stranger. Address and port, both equal, count only without it.
    const PeerInfo me{.host = "10.0.0.1", .port = 1, .instance_id = "me"};
    EXPECT_TRUE(is_own_beacon({.host = "10.0.0.9", .port = 2, .instance_id = "me"}, me));
    EXPECT_FALSE(is_own_beacon({.host = "10.0.0.1", .port = 1, .instance_id = "other"}, me));
    EXPECT_TRUE(is_own_beacon({.host = "10.0.0.1", .port = 1}, me));
    EXPECT_FALSE(is_own_beacon({.host = "10.0.0.1", .port = 2}, me));
}

TEST(Beacon, GoesToAtMostFiveNetworksAndThenToAll) {
    // The last number of each address becomes 255, and the address for all networks closes the
    // list.
    EXPECT_THAT(broadcast_targets(std::vector<std::string>{"192.168.1.20", "10.0.0.5"}),
                ElementsAre("192.168.1.255", "10.0.0.255", "255.255.255.255"));
    // Seven addresses give five targets plus the final one; equal ones are not merged.
    EXPECT_EQ(broadcast_targets(std::vector<std::string>(7, "10.0.0.5")).size(), 6);
}

TEST(Election, FollowsPortThenIncumbentThenScoreThenHost) {
    struct Case {
        const char* name;
        std::uint16_t my_port;
        std::vector<PeerInfo> peers;
        std::optional<std::string> current;
        std::optional<std::string> elected;
    };
    // Ports are compared first, but only with peers on our own host. In "neighbour hides scores"
    // we hold 7779 against me:7000, and so win although a:1 scores 99 to our 50. Clients and peers
    // on port 0 cannot be elected, not even as the incumbent.
    const Case cases[] = {
        {"alone", 7779, {}, "gone:1", {}},
        {"higher score", 7779, {body("a", 1, 50), body("z", 1, 51)}, {}, "z:1"},
        {"tie, smaller host", 7779, {body("b", 1, 50), body("a", 1, 50)}, {}, "a:1"},
        {"tie, greater host", 7779, {body("z", 1, 50)}, {}, {}},
        {"tie on one machine", 7779, {body("a", 7780, 60), body("a", 7779, 60)}, {}, "a:7779"},
        {"incumbent stays", 7779, {body("a", 1, 60), body("b", 1, 99)}, "a:1", "a:1"},
        {"default port wins", 7000, {body("me", 6000, 1), body("me", 7779, 1)}, {}, "me:7779"},
        {"lower port wins", 7782, {body("me", 7781, 1), body("a", 1, 99)}, "a:1", "me:7781"},
        {"neighbour hides scores", 7779, {body("me", 7000, 99), body("a", 1, 99)}, {}, {}},
        {"cannot serve", 7780, {body("me", 7779, 99, "client"), body("a", 0, 99)}, "a:0", {}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(elect_primary(body("me", each.my_port, 50), each.peers, each.current), each.elected)
            << each.name;
    }
}

TEST(Election, ScoreCountsCoresMemoryAndASettledMachine) {
    // Only the third argument changes: going from 5 to 6 adds 10 points.
    EXPECT_EQ(node_score(8, 16, 5), 56);
    EXPECT_EQ(node_score(8, 16, 6), 66);
}

TEST(PeerTable, ASilentMasterIsReplaced) {
    const Clock::time_point start = Clock::now();
    PeerTable table(body("me", 7779, 50));
    EXPECT_EQ(table.role(), ClusterRole::Pending);

    table.upsert_peer(body("strong", 1, 60), start);
    table.upsert_peer(body("weak", 1, 10), start);
    // Renews both the score and the last sighting. At 15 s "weak" has been silent for 0.1 s, while
    // "strong" has reached the full 15 s and is dropped.
    table.upsert_peer(body("weak", 1, 20), start + 14'900ms);
    EXPECT_EQ(table.role(), ClusterRole::Shadow);
    EXPECT_EQ(table.master_base_url(), "http://strong:1");

    table.refresh(start + 15s);
    EXPECT_EQ(table.role(), ClusterRole::Master);
    EXPECT_THAT(table.peers(), ElementsAre(testing::Field(&PeerInfo::score, 20)));
    // A master gets the address of the best other node that can serve, here the one with 20 points
    // against our 50.
    EXPECT_EQ(table.master_base_url(), "http://weak:1");

    // By now "weak" has been silent for 15.1 s and is gone, and a client cannot serve, so no
    // address is left.
    table.upsert_peer(body("phone", 1, 99, "client"), start + 30s);
    EXPECT_EQ(table.master_base_url(), std::nullopt);
}

TEST(PeerTable, ThosePassedOverAreFollowedByNoneButTheirWinnerIsAskedFirst) {
    PeerTable table(body("me", 7779, 50));
    table.upsert_peer(body("theirs", 1, 99));
    table.upsert_peer(body("ours", 1, 60));
    table.upsert_peer(body("weak", 1, 10));

    table.pass_over({"http://theirs:1"});
    EXPECT_EQ(table.role(), ClusterRole::Shadow);
    EXPECT_EQ(table.master_base_url(), "http://ours:1");
    // The argument stands in for the set passed over; an empty one gives the winner as if nobody
    // were excluded.
    EXPECT_EQ(table.master_base_url({}), "http://theirs:1");
    // Scores 80 against 60 yet does not take over, because "ours" is the incumbent.
    table.upsert_peer(body("stronger", 1, 80));
    EXPECT_EQ(table.master_base_url(), "http://ours:1");

    // With the three stronger peers excluded, our 50 beats the 10 of "weak", which becomes the
    // address a master is given.
    table.pass_over({"http://theirs:1", "http://ours:1", "http://stronger:1"});
    EXPECT_EQ(table.role(), ClusterRole::Master);
    EXPECT_EQ(table.master_base_url(), "http://weak:1");

    // Clearing the set makes "theirs" eligible again, and its 99 wins.
    table.pass_over({});
    EXPECT_EQ(table.master_base_url(), "http://theirs:1");
}

}  // namespace
}  // namespace orva
