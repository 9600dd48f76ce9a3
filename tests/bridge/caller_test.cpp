/*
 * Checks, table by table, who owns a record and which requests count as coming from this machine
 * or from a foreign web page. Each row of the request tables becomes a `Request` with its headers,
 * peer and target, and names only what differs from the defaults of the struct. A null host or
 * origin means that the header is not sent at all, which is not the same as an empty or "null"
 * text.
 */
#include "bridge/auth_identity.h"
#include "bridge/local_caller.h"

namespace orva {
namespace {

using enum AuthIdentity::Kind;

TEST(Ownership, EachCallerOwnsItsOwnKeyOrElseEverything) {
    using Key = std::optional<std::string>;
    // The first key is empty: a record that carries no owner. "user:AB" and "user:abc" would catch
    // a comparison that ignores case or looks only at the beginning.
    const std::vector<Key> keys{{}, "owner", "node", "device:ab", "user:ab", "user:AB", "user:abc", "guest:"};
    // The first three callers own every key, the empty one included, though each stamps its own
    // records differently and `Unrestricted` stamps nothing. The others own exactly the key they
    // stamp.
    const struct {
        AuthIdentity caller;
        Key stamped;
        std::vector<Key> owned;
    } cases[] = {
        {{Owner}, "owner", keys},
        {{Node}, "node", keys},
        {{Unrestricted}, {}, keys},
        {{Device, "ab"}, "device:ab", {"device:ab"}},
        {{User, "ab"}, "user:ab", {"user:ab"}},
        {{Guest}, "guest:", {"guest:"}},
    };
    for (const auto& [caller, stamped, owned] : cases) {
        EXPECT_EQ(owner_key_for_identity(caller), stamped);
        std::vector<Key> found = keys;
        // Filters the full list, so each row proves the refusals as well as the grants.
        std::erase_if(found, [&](const Key& key) { return !identity_owns_key(caller, key); });
        EXPECT_EQ(found, owned);
    }
}

TEST(LocalCaller, IsOnThisMachineAndNotAPageOfAnotherSite) {
    const struct {
        bool local;
        const char* host;
        const char* origin = nullptr;
        const char* peer = "127.0.0.1";
        // When present it overrides the Host header: "localhost:7779" here makes up for a missing
        // host, and "rebind.example:7779" spoils a local one.
        const char* target = "";  ///< The authority of a whole URL as the target.
    } cases[] = {
        {true, "localhost"},
        {true, "LOCALHOST:7779"},
        {true, "[::1]", nullptr, "::1"},
        {true, "[::1]:7779", "http://[::1]:7779", "::1"},
        {true, "192.168.1.5:7779", "http://192.168.1.5:7779"},
        {true, "localhost:7779", "http://localhost:7779"},
        {true, "127.0.0.1:7779", "http://orva.localhost"},
        {true, "127.0.0.1:7779", "http://127.0.0.1:5173"},
        {false, "127.0.0.1:7779", "http://127.0.0.1:3000"},
        {false, "localhost:7779", "http://localhost:3000"},
        {false, "localhost:7779", "https://localhost:7779"},
        {false, "localhost:7779", "http://localhost"},
        {false, "localhost:7779", "http://127.0.0.1:7779"},
        {false, "127.0.0.1:7779", "http://localhost:5174"},
        {false, "localhost", nullptr, "192.168.1.9"},
        {false, nullptr},
        {false, "evil.example:7779", "http://evil.example:7779"},
        {false, "localhost.evil.example"},
        {false, "127.0.0.1.evil.example:7779"},
        {false, "localhost:7779", "https://evil.example"},
        {false, "localhost:7779", "http://localhost.evil.example"},
        {false, "localhost:7779", "http://localhost:80@evil.example"},
        {false, "localhost:7779", "http://192.168.1.9"},
        {false, "localhost:7779", "http://é.example"},
        {false, "localhost:7779", "null"},
        {true, nullptr, nullptr, "127.0.0.1", "localhost:7779"},
        {false, "localhost:7779", nullptr, "127.0.0.1", "rebind.example:7779"},
        {false, "localhost:7779", "http://localhost:7779", "127.0.0.1", "rebind.example:7779"},
    };
    for (const auto& [local, host, origin, peer, target] : cases) {
        Request request{.target_authority = target, .peer = {peer}};
        if (host) request.headers.add("Host", host);
        if (origin) request.headers.add("Origin", origin);
        EXPECT_EQ(is_local_caller(request), local) << host << " " << origin << " " << peer;
    }
}

// A site can point its name at this machine. Its page then reads its own origin with no "Origin", and its
// requests come from this machine, or from anywhere that can reach the daemon.
TEST(PageOfAnotherSite, HasAnotherOriginOrNamesThisMachineByAnotherNameFromHereOrWhileTheGateIsOpen) {
    // A foreign origin is enough by itself. A foreign host name counts only from this machine or
    // with the gate open: "rebind.example:7779" from elsewhere passes for a page only once
    // `gate_open` is set. Plain IP addresses and a missing or empty host do not count, and an
    // accepted origin outweighs a foreign host.
    const struct {
        bool page;
        const char* host;
        bool from_this_machine = true;
        bool gate_open = false;
        const char* origin = nullptr;
        const char* target = "";  ///< The authority of a whole URL as the target.
    } cases[] = {
        {true, "rebind.example:7779"},
        {true, "REBIND.example"},
        {true, "orva.localhost:7779"},
        {false, "rebind.example:7779", false},
        {true, "rebind.example:7779", false, true},
        {true, "rebind.example:7779", false, false, "https://evil.example"},
        {false, "localhost:7779"},
        {false, "localhost", false, true},
        {false, "127.0.0.1:7779"},
        {false, "10.0.0.5:7779"},
        {false, "[::1]:7779", true, true},
        {false, nullptr, true, true},
        {false, "", true, true},
        {false, "localhost:7779", true, false, "http://localhost:7779"},
        {false, "rebind.example:7779", true, false, "http://localhost:5173"},
        {true, "localhost:7779", true, false, nullptr, "rebind.example:7779"},
        {true, nullptr, false, true, nullptr, "rebind.example:7779"},
        {false, "rebind.example:7779", false, false, nullptr, "rebind.example:7779"},
    };
    Credentials credentials;
    for (const auto& [page, host, from_this_machine, gate_open, origin, target] : cases) {
        // Having no token is what opens the gate. It is set anew for each row because
        // `credentials` outlives the loop, and the explicit optional gives both branches a common
        // type.
        credentials.auth_token = gate_open ? std::nullopt : std::optional<std::string>("token");
        Request request{.from_this_machine = from_this_machine, .target_authority = target};
        if (host) request.headers.add("Host", host);
        if (origin) request.headers.add("Origin", origin);
        EXPECT_EQ(is_page_of_another_site(request, credentials), page)
            << (host ? host : "(no host)") << " " << from_this_machine << " " << gate_open << " "
            << (origin ? origin : "");
    }
}

}  // namespace
}  // namespace orva
