#include <filesystem>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "async/polling.h"
#include "cluster/beacon.h"
#include "net/udp_socket.h"
#include "support/random.h"
#include "support/text.h"
#include "tests/daemon/cluster_fixture.h"
#include "tests/support/private_lan.h"

namespace orva::test {
namespace {

bool soon(const std::function<bool()>& condition) {
    return poll_until(40s, 100ms, condition);
}

/// A daemon on a host of its own. All have one score, so the lowest number wins an election.
struct Body {
    Body(const LanSwitch& lan, int number, const std::optional<KeyStore>& owner) : host(lan, number) {
        const Path profile = fmt::format("body{}", number);
        host.inside(
            [&] { daemon.emplace(owner ? owned_by(*owner, profile) : DaemonOptions{.profile = profile}); });
    }

    Json status() const { return daemon->get(cluster_status_path).json; }
    bool hears(std::size_t peers) const { return status()["peers"].size() == peers; }
    std::map<std::string, std::string> titles() const {
        return synced_titles(daemon->get(cluster_sessions_path));
    }

    /// A change starts a cycle, which spares the test the wait for the timer.
    void hurry() const { push(*daemon, {fresh_session("tick", "")}); }

    bool gets(const std::string& id, const std::string& title) const {
        return soon([&] { return hurry(), titles()[id] == title; });
    }

    LanHost host;
    std::optional<Daemon> daemon;
};

void send_datagram(const LanHost& from, const std::string& bytes) {
    from.inside([&] {
        EventLoop loop;
        must(loop.run(must(UdpSocket::bind(0)).send_to({"10.77.0.255", beacon_port}, bytes)));
    });
}

/// On the host where it is made, answers every request on `port` with `json`, until it is destroyed.
class FixedAnswer {
public:
    FixedAnswer(std::uint16_t port, const Json& json)
        : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            throw std::system_error(errno, std::generic_category(), "listen");
        }
        const std::string body = to_text(json);
        answer_ = fmt::format("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: {}\r\n"
                              "connection: close\r\n\r\n{}",
                              body.size(), body);
        thread_ = std::jthread([this](const std::stop_token& stop) { serve(stop); });
    }
    ~FixedAnswer() {
        thread_.request_stop();
        thread_.join();
        ::close(listener_);
    }

private:
    void serve(const std::stop_token& stop) const {
        while (!stop.stop_requested()) {
            pollfd waiting{.fd = listener_, .events = POLLIN};
            if (::poll(&waiting, 1, 100) != 1) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string head(4096, '\0');
            const ssize_t count = ::recv(client, head.data(), head.size(), 0);
            if (count > 0) ::send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int listener_;
    std::string answer_;
    std::jthread thread_;
};

struct ClusterNetwork : testing::Test {
    const LanSwitch lan;
    const KeyStore owner = make_random_keystore();
};

TEST_F(ClusterNetwork, ThreeBodiesConvergeAndOutliveTheirMaster) {
    Body first(lan, 1, owner);
    const Body second(lan, 2, owner);
    const Body third(lan, 3, owner);
    ASSERT_TRUE(soon([&] { return first.hears(2) && second.hears(2) && third.hears(2); }));
    EXPECT_EQ(first.status()["role"], "Master");
    EXPECT_EQ(second.status()["role"], "Shadow");
    EXPECT_EQ(third.status()["role"], "Shadow");

    push(*first.daemon, {fresh_session("down", "from the master")});
    push(*third.daemon, {fresh_session("up", "from a shadow")});
    for (const Body* body : {&std::as_const(first), &second, &third}) {
        EXPECT_TRUE(body->gets("down", "from the master"));
        EXPECT_TRUE(body->gets("up", "from a shadow"));
    }
    EXPECT_TRUE(soon([&] { return second.status()["last_sync"].is_string(); }));

    first.daemon->kill();
    ASSERT_TRUE(soon([&] { return second.status()["role"] == "Master" && third.hears(1); }));
    EXPECT_EQ(third.status()["role"], "Shadow");
    push(*third.daemon, {fresh_session("up", "under the new master")});
    EXPECT_TRUE(second.gets("up", "under the new master"));
}

TEST_F(ClusterNetwork, ABodyThatWasCutOffCatchesUp) {
    const Body master(lan, 1, owner);
    const Body shadow(lan, 2, owner);
    push(*master.daemon, {fresh_session("shared", "before")});
    ASSERT_TRUE(soon([&] { return shadow.status()["role"] == "Shadow"; }));
    ASSERT_TRUE(shadow.gets("shared", "before"));

    shadow.host.unplug();
    push(*master.daemon, {fresh_session("shared", "meanwhile")});
    // More than one request can carry.
    const std::string long_text(800'000, 'x');
    push(*shadow.daemon, {fresh_session("a", long_text), fresh_session("b", long_text)});
    ASSERT_TRUE(soon([&] { return shadow.status()["role"] == "Master"; }));
    EXPECT_EQ(shadow.titles()["shared"], "before");

    shadow.host.plug_in();
    EXPECT_TRUE(soon([&] { return shadow.status()["role"] == "Shadow"; }));
    EXPECT_TRUE(shadow.gets("shared", "meanwhile"));
    EXPECT_TRUE(master.gets("a", long_text) && master.gets("b", long_text));
}

TEST_F(ClusterNetwork, AKioskJoinsItsOwnersBody) {
    const Body computer(lan, 1, owner);
    Body kiosk(lan, 2, std::nullopt);
    push(*computer.daemon, {fresh_session("before", "joining")});
    ASSERT_TRUE(soon([&] { return kiosk.hears(1); }));

    const Reply asked = kiosk.daemon->post("/api/v1/cluster/join/request", {{"device_name", "Hall"}});
    const std::string code = must(string_member(asked.json, "pairing_code"));
    const std::string poll = "/api/v1/cluster/join/status/" + code;
    EXPECT_EQ(computer.daemon->send({.url = "http://10.77.0.2:7779" + poll}).status, 401);
    EXPECT_EQ(kiosk.daemon->get(poll).body, R"({"approved":false})");

    ASSERT_EQ(computer.daemon->post("/api/v1/auth/pair/approve", {{"code", code}}).status, 200);
    EXPECT_EQ(kiosk.daemon->get(poll).json["master_url"], "http://10.77.0.1:7779");
    EXPECT_TRUE(kiosk.gets("before", "joining"));
    using std::filesystem::perms;
    EXPECT_EQ(status(kiosk.daemon->folder() / "join.json").permissions(),
              perms::owner_read | perms::owner_write);

    kiosk.host.inside([&] { kiosk.daemon->restart(); });
    EXPECT_TRUE(contains(kiosk.daemon->output(), "[daemon] Kiosk unido a http://10.77.0.1:7779 (join.json)"));
    push(*computer.daemon, {fresh_session("after", "restarting")});
    EXPECT_TRUE(kiosk.gets("after", "restarting"));
}

TEST_F(ClusterNetwork, AForgedBeaconCannotAnswerForTheOwnersBody) {
    // The kiosk wins the election against the owner's body, so it takes the strongest peer for its master.
    Body kiosk(lan, 1, std::nullopt);
    const Body computer(lan, 2, owner);
    ASSERT_TRUE(soon([&] { return kiosk.hears(1); }));
    const auto ask = [&](const Json& request) {
        const Reply asked = kiosk.daemon->post("/api/v1/cluster/join/request", request);
        return "/api/v1/cluster/join/status/" + must(string_member(asked.json, "pairing_code"));
    };
    // Each names its device, so that the second does not take the place of the first.
    const std::string named = ask({{"master_url", "http://10.77.0.2:7779"}, {"device_name", "Cocina"}});
    const std::string elected = ask({{"device_name", "Salón"}});

    const LanHost forger(lan, 9);
    std::optional<FixedAnswer> forged;
    forger.inside([&] {
        forged.emplace(7779, Json{{"approved", true}, {"node_token", "forged"}, {"owner_hash", "forged"}});
    });
    send_datagram(forger, write_beacon({.host = "10.77.0.9", .port = 7779, .score = 9999}));
    ASSERT_TRUE(soon([&] { return kiosk.hears(2); }));

    for (const std::string& poll : {named, elected}) {
        EXPECT_EQ(kiosk.daemon->get(poll).body, R"({"approved":false})") << poll;
    }
    const std::string code = named.substr(named.rfind('/') + 1);
    ASSERT_EQ(computer.daemon->post("/api/v1/auth/pair/approve", {{"code", code}}).status, 200);
    const Json approval = kiosk.daemon->get(named).json;
    EXPECT_EQ(approval["master_url"], "http://10.77.0.2:7779");
    EXPECT_NE(approval["node_token"], "forged");
}

TEST_F(ClusterNetwork, ABodyOfAnotherOwnerGetsNothingAndStopsNoSync) {
    // It would win the election: all have one score, and its address is the lowest.
    const Body theirs(lan, 1, make_random_keystore());
    const Body first(lan, 2, owner);
    const Body second(lan, 3, owner);
    ASSERT_TRUE(soon([&] { return first.hears(2) && second.hears(2); }));
    push(*first.daemon, {fresh_session("down", "from the first")});
    push(*second.daemon, {fresh_session("up", "from the second")});

    EXPECT_TRUE(second.gets("down", "from the first"));
    EXPECT_TRUE(first.gets("up", "from the second"));
    EXPECT_EQ(first.status()["role"], "Master");
    EXPECT_EQ(second.status()["role"], "Shadow");
    EXPECT_TRUE(contains(second.daemon->output(), "owner_hash del MASTER ("));
    EXPECT_TRUE(soon([&] { return theirs.hurry(), contains(theirs.daemon->output(), "NO sincronizar"); }));
    EXPECT_FALSE(theirs.titles().contains("down"));
    EXPECT_FALSE(theirs.titles().contains("up"));
}

TEST_F(ClusterNetwork, GarbageIsIgnoredAndAForgedBeaconGetsNothing) {
    const Body ours(lan, 2, owner);
    push(*ours.daemon, {fresh_session("secret", "ours")});

    // It claims the owner hash, which is public, but has to guess the node token.
    must(create_folders("body9/.orva"));
    const Json claims{{"node_token", "guess"},
                      {"owner_hash", key_fingerprint(owner.key)},
                      {"master_url", "http://127.0.0.1:1"},
                      {"device_name", ""}};
    must(write_file("body9/.orva/join.json", to_text(claims)));
    const Body impostor(lan, 9, std::nullopt);

    PeerInfo forged{.host = "evil.example/", .port = 7779, .score = 9999};
    for (const std::string& garbage :
         {std::string(), std::string(900, '['), random_bytes(4000), write_beacon(forged),
          write_beacon({.host = "10.77.0.8", .port = 0})}) {
        send_datagram(impostor.host, garbage);
    }
    ASSERT_TRUE(ours.daemon->wait_for_output("[cluster] beacon de body ignorado (port=0): 10.77.0.8"));
    EXPECT_FALSE(contains(to_text(ours.status()), "evil"));

    forged.host = "10.77.0.9";
    send_datagram(impostor.host, write_beacon(forged));
    EXPECT_TRUE(soon([&] {
        return ours.hurry(), contains(ours.daemon->output(), "No se pudo verificar owner_hash del MASTER");
    }));
    EXPECT_EQ(ours.status()["role"], "Master");
    EXPECT_FALSE(contains(ours.daemon->output(), "PUSH"));
    EXPECT_EQ(ours.titles()["secret"], "ours");
}

}  // namespace
}  // namespace orva::test
