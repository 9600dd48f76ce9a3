#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "async/polling.h"
#include "cluster/beacon.h"
#include "net/udp_socket.h"
#include "support/scope_exit.h"
#include "support/text.h"
#include "tests/daemon/cluster_fixture.h"
#include "tests/support/private_lan.h"
#include "tests/support/process_status.h"

// How the daemon meets the network beyond its front ends: strangers, a lack of routes and of descriptors.

namespace orva::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

/// A socket of the test's own, made on the current thread's host. Closes with it.
class RawSocket {
public:
    explicit RawSocket(int type) : descriptor_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
        if (descriptor_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    }
    RawSocket(RawSocket&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    ~RawSocket() { close(); }

    /// From `source`, when it is given.
    static RawSocket connected(const std::string& ip, std::uint16_t port, const std::string& source = {}) {
        RawSocket socket(SOCK_STREAM);
        if (!source.empty()) {
            const sockaddr_in from = address_of(source, 0);
            if (::bind(socket.descriptor_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
                throw std::system_error(errno, std::generic_category(), "bind");
        }
        const sockaddr_in address = address_of(ip, port);
        if (::connect(socket.descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::system_error(errno, std::generic_category(), "connect");
        }
        return socket;
    }

    /// Beside the daemon's own beacon socket.
    static RawSocket hearing_beacons() {
        RawSocket socket(SOCK_DGRAM);
        const int on = 1;
        ::setsockopt(socket.descriptor_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in address = address_of("0.0.0.0", beacon_port);
        if (::bind(socket.descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::system_error(errno, std::generic_category(), "bind");
        }
        return socket;
    }

    /// Whether the other side closed within `limit`, or a datagram came.
    bool hears_within(Duration limit) const {
        wait_at_most(limit);
        char byte = 0;
        return ::recv(descriptor_, &byte, 1, 0) >= 0 || errno == ECONNRESET;
    }

    void send(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0) throw std::system_error(errno, std::generic_category(), "send");
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    /// All that comes until the other side closes, or until nothing has come for `limit`.
    std::string receive_all(Duration limit) const {
        std::string bytes;
        while (true) {
            const std::string more = receive_within(limit);
            if (more.empty()) return bytes;
            bytes += more;
        }
    }

    /// What comes within `limit`; empty when nothing does.
    std::string receive_within(Duration limit) const {
        wait_at_most(limit);
        std::string bytes(4096, '\0');
        bytes.resize(std::max<ssize_t>(::recv(descriptor_, bytes.data(), bytes.size(), 0), 0));
        return bytes;
    }

    int descriptor() const { return descriptor_; }

    void close() {
        if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    }

private:
    void wait_at_most(Duration limit) const {
        const timeval wait{.tv_sec = limit.count() / 1000, .tv_usec = limit.count() % 1000 * 1000};
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }

    static sockaddr_in address_of(const std::string& ip, std::uint16_t port) {
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
        if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) throw std::invalid_argument(ip);
        return address;
    }

    int descriptor_;
};

struct NetworkEdge : testing::Test {
    /// The first line of the reply to a request for the sessions from `from`, bound to `source` when it is
    /// given, to `address` under the name `name`, with a made-up token; "FOREIGN_ORIGIN" for that refusal.
    static std::string sessions(const LanHost& from, const std::string& source, const std::string& address,
                                const std::string& name) {
        std::string reply;
        from.inside([&] {
            const RawSocket socket = RawSocket::connected(address, 7779, source);
            socket.send(fmt::format("GET /api/v1/sessions HTTP/1.1\r\nhost: {}\r\nauthorization: Bearer "
                                    "made-up\r\nconnection: close\r\n\r\n",
                                    name));
            reply = socket.receive_all(5s);
        });
        return contains(reply, "FOREIGN_ORIGIN") ? "FOREIGN_ORIGIN" : reply.substr(0, reply.find("\r\n"));
    }

    const LanSwitch lan;
    const KeyStore owner = make_random_keystore();
};

TEST_F(NetworkEdge, ADaemonOnLoopbackOnlySendsNoBeacons) {
    const LanHost listener(lan, 2);
    std::optional<RawSocket> beacons;
    listener.inside([&] { beacons.emplace(RawSocket::hearing_beacons()); });

    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(DaemonOptions{.environment = {{"ORVA_BIND", "127.0.0.1"}}}); });
    EXPECT_TRUE(daemon->wait_for_output("[cluster] Solo en loopback (ORVA_BIND): sin beacons UDP"));
    EXPECT_FALSE(beacons->hears_within(5s));
    EXPECT_EQ(daemon->get(cluster_status_path).json["role"], "Master");
}

TEST_F(NetworkEdge, ABeaconThatCannotGoOutIsLoggedOnceAndSoIsItsReturn) {
    // Without a default route, the network's own broadcast address is the only one that can be reached.
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(); });
    constexpr std::string_view failure = "[cluster] Error enviando beacon a 255.255.255.255";
    ASSERT_TRUE(daemon->wait_for_output(failure));
    std::this_thread::sleep_for(5s);
    EXPECT_EQ(count_occurrences(daemon->output(), failure), 1u);

    host.run("ip route add default dev eth0");
    EXPECT_TRUE(daemon->wait_for_output("[cluster] Beacon enviado de nuevo a 255.255.255.255"));
}

// A site can point its name at any address of this machine, where the owner's browser opens its page. From
// afar, a program that uses a name is judged by its token; only while none is needed is it taken for a page.
TEST_F(NetworkEdge, ARequestUnderAnotherNameIsAPageFromThisMachineAndFromAfarOnlyWhileTheTokenIsNotNeeded) {
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(); });
    const LanHost neighbour(lan, 2);
    std::optional<BlockingClient> afar;
    neighbour.inside([&] { afar.emplace(); });

    const auto memories = [&](const BlockingClient* from, std::string name, const Token& token) {
        ClientRequest request = daemon->request(Method::Get, "/api/v1/memory", {}, token);
        request.url = "http://10.77.0.1:7779/api/v1/memory";
        request.headers.add("host", std::move(name));
        const Reply reply = from ? must(from->try_send(request)) : daemon->send(request);
        return reply.status == 403 ? reply.json.value("error", "403") : std::to_string(reply.status);
    };
    const BlockingClient* const here = nullptr;
    const std::string rebound = "rebind.example:7779";
    const std::string address = "10.77.0.1:7779";
    EXPECT_EQ(memories(here, rebound, "made-up"), "FOREIGN_ORIGIN");
    EXPECT_EQ(memories(here, rebound, {}), "200");
    EXPECT_EQ(memories(here, address, "made-up"), "200");
    EXPECT_EQ(memories(&*afar, rebound, "made-up"), "200");

    ASSERT_EQ(daemon->post("/api/v1/auth/disable").status, 200);
    EXPECT_EQ(memories(&*afar, rebound, no_token), "FOREIGN_ORIGIN");
    EXPECT_EQ(memories(&*afar, address, no_token), "200");
    EXPECT_EQ(memories(here, rebound, no_token), "FOREIGN_ORIGIN");
}

// This machine sends to one of its addresses from another, and a site can point its name at any of them.
// Addresses come while the daemon runs, and count as soon as they have come.
TEST_F(NetworkEdge, ARequestUnderAnotherNameIsAPageFromEveryAddressOfThisMachine) {
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(); });
    const LanHost neighbour(lan, 2);
    const std::string rebound = "rebind.example:7779";
    const std::string guest = "HTTP/1.1 200 OK";

    host.run("ip addr add 10.77.0.5/24 dev eth0");
    EXPECT_EQ(sessions(host, "", "10.77.0.5", rebound), "FOREIGN_ORIGIN");
    EXPECT_EQ(sessions(host, "", "10.77.0.5", "10.77.0.5:7779"), guest);
    EXPECT_EQ(sessions(neighbour, "", "10.77.0.5", rebound), guest);

    // A peer from elsewhere has the system asked a while after the first listing, and an address comes
    // straight after it.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(sessions(neighbour, "", "10.77.0.1", rebound), guest);
    host.run("ip addr add 10.77.0.7/24 dev eth0");
    EXPECT_EQ(sessions(host, "10.77.0.7", "10.77.0.1", rebound), "FOREIGN_ORIGIN");
    EXPECT_EQ(sessions(host, "10.77.0.7", "10.77.0.1", "localhost:7779"), guest);
    EXPECT_EQ(sessions(neighbour, "", "10.77.0.7", rebound), guest);
}

// The system also takes for its own the ranges of its `local` routes, which no interface has: a program here
// may bind to any address of them, or be given one as its source by such a route's hint.
TEST_F(NetworkEdge, ARequestUnderAnotherNameIsAPageFromEveryAddressThatTheSystemDeliversToItself) {
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(); });
    const LanHost neighbour(lan, 2);
    host.run("ip route add local 10.98.0.0/24 dev lo");
    host.run("ip address add 10.96.0.1/32 dev lo");
    host.run("ip route add local 10.97.0.0/24 dev lo src 10.96.0.1");
    host.run("ip route add local 10.95.0.0/24 dev lo src 10.98.0.1");
    const std::string rebound = "rebind.test:7779";
    const std::string guest = "HTTP/1.1 200 OK";

    EXPECT_EQ(sessions(host, "10.98.0.7", "10.77.0.1", rebound), "FOREIGN_ORIGIN");
    EXPECT_EQ(sessions(host, "", "10.97.0.5", rebound), "FOREIGN_ORIGIN");
    EXPECT_EQ(sessions(host, "", "10.95.0.5", rebound), "FOREIGN_ORIGIN");
    EXPECT_EQ(sessions(host, "10.98.0.7", "10.77.0.1", "10.77.0.1:7779"), guest);
    EXPECT_EQ(sessions(neighbour, "", "10.77.0.1", rebound), guest);
}

TEST_F(NetworkEdge, AStrangerCannotHoldEveryConnection) {
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(); });

    const LanHost stranger(lan, 2);
    std::vector<RawSocket> held;
    stranger.inside([&] {
        for (int opened = 0; opened <= 128; ++opened) held.push_back(RawSocket::connected("10.77.0.1", 7779));
    });
    EXPECT_TRUE(held.back().hears_within(2s)) << "the connection beyond the limit is closed at once";
    EXPECT_FALSE(held.front().hears_within(1s));
    EXPECT_EQ(daemon->get(cluster_status_path).status, 200);
    EXPECT_TRUE(held.front().hears_within(12s)) << "an idle connection is closed soon";
}

TEST_F(NetworkEdge, StrangersThatReadNothingHoldNoCopyOfTheApiPageEach) {
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(); });
    const std::string script = "/api-doc/swagger-ui-bundle.js";
    const std::string bundle = daemon->get(script, no_token).body;
    ASSERT_GT(bundle.size(), 1'000'000u);
    const auto resident_megabytes = [&] { return process_status(daemon->pid(), "VmRSS") / 1024; };
    const double before = resident_megabytes();

    const LanHost strangers[] = {{lan, 2}, {lan, 3}, {lan, 4}};
    std::vector<RawSocket> readers;
    for (const LanHost& stranger : strangers) {
        stranger.inside([&] {
            for (int opened = 0; opened < 100; ++opened) {
                readers.push_back(RawSocket::connected("10.77.0.1", 7779));
                readers.back().send("GET " + script +
                                    " HTTP/1.1\r\nhost: 10.77.0.1\r\nconnection: close\r\n\r\n");
            }
        });
    }
    double most = before;
    for (int look = 0; look < 30; ++look) {
        std::this_thread::sleep_for(100ms);
        most = std::max(most, resident_megabytes());
    }
    fmt::print("resident: {:.0f} MB before, at most {:.0f} MB with {} readers\n", before, most,
               readers.size());
    EXPECT_LT(most - before, 60) << "each reply holds a copy of the file";

    const std::string reply = readers.front().receive_all(5s);
    EXPECT_THAT(reply, StartsWith("HTTP/1.1 200 "));
    EXPECT_TRUE(reply.ends_with("\r\n\r\n" + bundle)) << "a late reader gets the file whole";
    EXPECT_EQ(daemon->get("/api-doc/openapi.json", no_token).status, 200);
}

sockaddr_in6 ipv6_address(const std::string& ip, std::uint16_t port) {
    sockaddr_in6 address{.sin6_family = AF_INET6, .sin6_port = htons(port)};
    if (::inet_pton(AF_INET6, ip.c_str(), &address.sin6_addr) != 1) throw std::invalid_argument(ip);
    return address;
}

/// Whether a program of another account can bind `port` of the IPv6 address `ip`, also in the ways that let
/// two sockets share a port. The test plays nobody's account where it may.
bool another_account_binds(const std::string& ip, std::uint16_t port) {
    const sockaddr_in6 address = ipv6_address(ip, port);
    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        // Inside a namespace of one account there is none other to be.
        if (::setresgid(65534, 65534, 65534) == 0) std::ignore = ::setresuid(65534, 65534, 65534);
        const int descriptor = ::socket(AF_INET6, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        ::_exit(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        throw std::runtime_error("bind by another");
    return WEXITSTATUS(status) == 0;
}

bool accepts_on(const std::string& ipv6, std::uint16_t port) {
    const int descriptor = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in6 address = ipv6_address(ipv6, port);
    const bool connected =
        ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(descriptor);
    return connected;
}

TEST_F(NetworkEdge, NobodyElseAnswersForLocalhostInIpv6) {
    const struct {
        const char* bind;
        const char* held;
    } cases[] = {
        {nullptr, "Escuchando en 0.0.0.0:7779 y [::]:7779\n"},
        {"127.0.0.1", "Escuchando en 127.0.0.1:7779 y [::1]:7779\n"},
        {"localhost", "Escuchando en 127.0.0.1:7779 y [::1]:7779\n"},
    };
    for (const auto& [bind, held] : cases) {
        DaemonOptions options;
        if (bind) options.environment["ORVA_BIND"] = bind;
        const Daemon daemon(options);
        EXPECT_THAT(daemon.output(), HasSubstr(held));
        // The API's port, and the browser's viewer.
        for (const std::uint16_t port : {7779, 7781}) {
            EXPECT_FALSE(another_account_binds("::1", port)) << held << port;
            EXPECT_TRUE(accepts_on("::1", port)) << held << port;
        }
        ClientRequest health = daemon.request(Method::Get, "/api/v1/health", nullptr, no_token);
        health.url = "http://[::1]:7779/api/v1/health";
        EXPECT_EQ(daemon.send(health).status, 200) << held;
    }
}

TEST_F(NetworkEdge, WithoutIpv6TheDaemonServesIpv4AndSaysSoOnce) {
    const char* const setting = "/proc/sys/net/ipv6/conf/lo/disable_ipv6";
    if (!(std::ofstream(setting) << "1" << std::flush)) GTEST_SKIP() << "IPv6 cannot be turned off here";
    const ScopeExit restored([&] { std::ofstream(setting) << "0"; });

    const Daemon daemon(DaemonOptions{.environment = {{"ORVA_BIND", "127.0.0.1"}}});
    EXPECT_EQ(daemon.get("/api/v1/health").status, 200);
    EXPECT_THAT(daemon.output(), HasSubstr("Escuchando en 127.0.0.1:7779\n"));
    EXPECT_EQ(count_occurrences(daemon.output(), "[net] Este equipo no tiene IPv6"), 1u) << daemon.output();
}

std::string request_head(const Daemon& daemon, std::string_view method_and_target, std::size_t body_size) {
    return fmt::format("{} HTTP/1.1\r\nhost: 127.0.0.1\r\nauthorization: Bearer {}\r\n"
                       "content-type: application/json\r\ncontent-length: {}\r\n\r\n",
                       method_and_target, daemon.token(), body_size);
}

TEST_F(NetworkEdge, ABodyMustKeepUpWithTheLeastRateAndAnUploadOverASlowLinkDoes) {
    const Daemon daemon;
    const std::string body = to_text(Json{{"title", std::string(1 << 20, 'x')}});
    std::string uploaded;
    std::jthread upload([&] {
        EXPECT_NO_THROW({
            const RawSocket socket = RawSocket::connected("127.0.0.1", 7779);
            socket.send(request_head(daemon, "POST /api/v1/sessions", body.size()));
            // 50 KB/s: some 21 s in all.
            for (std::size_t sent = 0; sent < body.size(); sent += 5000) {
                socket.send(std::string_view(body).substr(sent, 5000));
                std::this_thread::sleep_for(100ms);
            }
            uploaded = socket.receive_within(10s);
        });
    });

    const RawSocket trickling = RawSocket::connected("127.0.0.1", 7779);
    trickling.send(request_head(daemon, "POST /api/v1/sessions", 100'000));
    const Deadline started = Clock::now();
    std::string answer;
    while (answer.empty() && Clock::now() - started < 40s) {
        trickling.send(" ");
        answer = trickling.receive_within(2s);
    }
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 408 "));
    EXPECT_GE(Clock::now() - started, 19s);
    EXPECT_LT(Clock::now() - started, 25s);

    upload.join();
    EXPECT_THAT(uploaded, StartsWith("HTTP/1.1 200 "));
}

/// Leaves the daemon no descriptor to open while it lives.
class DescriptorDrought {
public:
    explicit DescriptorDrought(ProcessId daemon) : daemon_(static_cast<pid_t>(daemon)) {
        if (::prlimit(daemon_, RLIMIT_NOFILE, nullptr, &usual_) != 0) fail("prlimit");
        const rlimit none{.rlim_cur = open_descriptors(), .rlim_max = usual_.rlim_max};
        if (::prlimit(daemon_, RLIMIT_NOFILE, &none, nullptr) != 0) fail("prlimit");
    }
    ~DescriptorDrought() { ::prlimit(daemon_, RLIMIT_NOFILE, &usual_, nullptr); }

private:
    [[noreturn]] static void fail(const char* call) {
        throw std::system_error(errno, std::generic_category(), call);
    }

    rlim_t open_descriptors() const {
        return must(list_folder(to_path(fmt::format("/proc/{}/fd", daemon_)))).size();
    }

    pid_t daemon_;
    rlimit usual_{};
};

/// Lets this process open as many descriptors as its hard limit allows, for as long as it lives.
class AllDescriptors {
public:
    AllDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &usual_);
        const rlimit all{.rlim_cur = usual_.rlim_max, .rlim_max = usual_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &all);
    }
    ~AllDescriptors() { ::setrlimit(RLIMIT_NOFILE, &usual_); }

private:
    rlimit usual_{};
};

std::size_t open_descriptors(const Daemon& daemon) {
    return must(list_folder(to_path(fmt::format("/proc/{}/fd", daemon.pid())))).size();
}

/// Closes each of `connections` as soon as the other side closes it. False when some are still open after
/// `limit`.
bool close_as_closed(std::vector<RawSocket>& connections, Duration limit,
                     const std::function<void()>& meanwhile) {
    std::vector<pollfd> waiting;
    for (const RawSocket& connection : connections)
        waiting.push_back({.fd = connection.descriptor(), .events = POLLIN});
    const Deadline end = deadline_after(limit);
    std::size_t open = waiting.size();
    while (open > 0 && Clock::now() < end) {
        ::poll(waiting.data(), waiting.size(), 100);
        for (std::size_t index = 0; index < waiting.size(); ++index) {
            if (waiting[index].fd < 0 || waiting[index].revents == 0) continue;
            char byte = 0;
            if (::recv(waiting[index].fd, &byte, 1, MSG_DONTWAIT) > 0) continue;
            connections[index].close();
            waiting[index].fd = -1;
            --open;
        }
        meanwhile();
    }
    return open == 0;
}

TEST_F(NetworkEdge, IdleConnectionsLeaveTheDaemonDescriptorsForItsOwnWork) {
    const Daemon daemon(DaemonOptions{.environment = {{"ORVA_BIND", "127.0.0.1"}}});
    constexpr rlim_t limit = 1024;
    const rlimit tight{.rlim_cur = limit, .rlim_max = limit};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(daemon.pid()), RLIMIT_NOFILE, &tight, nullptr), 0);

    const AllDescriptors ours;
    std::vector<RawSocket> idle;
    for (int opened = 0; opened < 1500; ++opened) idle.push_back(RawSocket::connected("127.0.0.1", 7779));
    std::size_t most = 0;
    EXPECT_TRUE(close_as_closed(idle, 40s, [&] { most = std::max(most, open_descriptors(daemon)); }))
        << "each waits its turn, and is closed when its head does not come";
    fmt::print("at most {} descriptors open\n", most);
    EXPECT_LE(most, limit - 32);
    EXPECT_FALSE(contains(daemon.output(), "cannot accept"));
    EXPECT_EQ(daemon.get("/api/v1/health").status, 200);
}

/// Waits until the number of the daemon's open descriptors has held still for a second.
void wait_until_still(const Daemon& daemon) {
    std::size_t last = 0;
    for (int still = 0, looked = 0; still < 4 && looked < 60; ++looked) {
        std::this_thread::sleep_for(250ms);
        const std::size_t now = open_descriptors(daemon);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

TEST_F(NetworkEdge, AFloodOnTheBrowsersSocketLeavesTheDaemonDescriptorsForItsOwnWork) {
    ModelServer model;
    model.otherwise(says("Hola"));
    Daemon daemon(DaemonOptions{.environment = {{"ORVA_BIND", "127.0.0.1"}}});
    daemon.use_model(model);
    const std::string session = daemon.create_session();
    must(write_file(daemon.options().profile / "a.txt", "contenido"));
    constexpr rlim_t limit = 1024;
    const rlimit tight{.rlim_cur = limit, .rlim_max = limit};
    ASSERT_EQ(::prlimit(static_cast<pid_t>(daemon.pid()), RLIMIT_NOFILE, &tight, nullptr), 0);

    const auto request = [&](std::string_view method_and_target, std::string_view body) {
        return fmt::format(
            "{} HTTP/1.1\r\nhost: 127.0.0.1\r\nauthorization: Bearer {}\r\n"
            "content-type: application/json\r\nconnection: close\r\ncontent-length: {}\r\n\r\n{}",
            method_and_target, daemon.token(), body.size(), body);
    };
    const RawSocket reading = RawSocket::connected("127.0.0.1", 7779);
    const RawSocket prompting = RawSocket::connected("127.0.0.1", 7779);

    const auto upgrade = [](std::string_view more_headers) {
        return fmt::format("GET / HTTP/1.1\r\nhost: 127.0.0.1:7781\r\nupgrade: websocket\r\n"
                           "connection: Upgrade\r\nsec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                           "sec-websocket-version: 13\r\n{}\r\n",
                           more_headers);
    };

    const AllDescriptors ours;
    const std::string owners = fmt::format("authorization: Bearer {}\r\n", daemon.token());
    std::vector<RawSocket> flood;
    for (int opened = 0; opened < 1000; ++opened) {
        flood.push_back(RawSocket::connected("127.0.0.1", 7781));
        flood.back().send(upgrade(owners));
    }
    wait_until_still(daemon);
    fmt::print("{} descriptors open\n", open_descriptors(daemon));
    EXPECT_THAT(flood.front().receive_within(1s), StartsWith("HTTP/1.1 101 "));

    reading.send(request("GET /api/v1/files/content?path=a.txt", ""));
    EXPECT_THAT(reading.receive_all(10s), AllOf(StartsWith("HTTP/1.1 200 "), HasSubstr("contenido")));
    prompting.send(request(fmt::format("POST /api/v1/sessions/{}/prompt", session), R"({"prompt":"hola"})"));
    EXPECT_THAT(prompting.receive_all(20s),
                AllOf(StartsWith("HTTP/1.1 200 "), HasSubstr("Hola"), Not(HasSubstr("Couldn't connect"))));
    EXPECT_EQ(model.request_count(), 1u);
    EXPECT_FALSE(contains(daemon.output(), "cannot accept"));

    // A place comes back when its client leaves, when its Origin is refused, and when it has no token.
    flood.clear();
    int refused = 0;
    for (; refused < 1000; ++refused) {
        const bool foreign = refused % 2 == 0;
        const RawSocket stranger = RawSocket::connected("127.0.0.1", 7781);
        stranger.send(upgrade(foreign ? "origin: http://127.0.0.1:8000\r\n" + owners : ""));
        if (!stranger.receive_within(5s).starts_with(foreign ? "HTTP/1.1 403 " : "HTTP/1.1 401 ")) break;
    }
    EXPECT_EQ(refused, 1000);
    EXPECT_EQ(daemon.get("/api/v1/health").status, 200);
}

TEST_F(NetworkEdge, TheBeaconsOutliveALackOfDescriptors) {
    const LanHost host(lan, 1);
    std::optional<Daemon> daemon;
    host.inside([&] { daemon.emplace(owned_by(owner)); });
    const LanHost forger(lan, 9);
    forger.inside([&] {
        EventLoop loop;
        const std::string beacon = write_beacon({.host = "10.77.0.9", .port = 7779, .score = 9999});
        must(loop.run(must(UdpSocket::bind(0)).send_to({"10.77.0.255", beacon_port}, beacon)));
    });
    const auto peers = [&] { return daemon->get(cluster_status_path).json["peers"].size(); };
    ASSERT_TRUE(poll_until(10s, 100ms, [&] { return peers() == 1; }));
    // A sanitizer needs descriptors to check a type for the first time, so the drought comes after a cycle
    // of synchronisation with the forged master has failed.
    ASSERT_TRUE(daemon->wait_for_output("No se pudo verificar owner_hash del MASTER"));
    {
        const DescriptorDrought drought(daemon->pid());
        ASSERT_TRUE(daemon->wait_for_output("Error enumerando interfaces de red"));
        std::this_thread::sleep_for(4s);
    }
    // The forged master, passed over since, is dropped once it has been silent for long enough.
    EXPECT_TRUE(poll_until(25s, 200ms, [&] { return peers() == 0; }));
    EXPECT_EQ(daemon->get(cluster_status_path).json["role"], "Master");
}

}  // namespace
}  // namespace orva::test
