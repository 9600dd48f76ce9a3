#include <set>

#include "bridge/routes.h"
#include "core/folders.h"
#include "identity/key_store.h"
#include "identity/user_registry.h"
#include "support/encoding.h"
#include "support/regex.h"
#include "support/text.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/raw_client.h"

namespace orva::test {
namespace {

using Callers = std::set<std::string>;

const Callers owner_alone{"owner"};
const Callers profiles{"owner", "user", "bound device"};
const Callers known{"owner", "user", "bound device", "device", "node"};
const Callers guests_too{"owner", "user", "bound device", "device", "node", "guest"};
const Callers anyone{"owner", "user", "bound device", "device", "node", "guest", "revoked", "nobody"};

/// Who gets in, by the method and what follows "/api/v1/". The first match decides, and a route that has
/// none fails the test: a new area needs a decision here.
const std::pair<std::string_view, Callers> admissions[] = {
    {"GET (/global/)?health", anyone},
    {"GET auth/(status|login-mode|body-name|pair/status/x|users/import/status/x)", anyone},
    {"POST auth/(pair/request|users/(activate|owner-login|import))", anyone},
    {".* auth/(pair/(pending|approve|reject)|devices.*)", profiles},
    {".* auth/.*", owner_alone},
    {".* (sessions|memory).*", guests_too},
    {"(PUT|DELETE) providers/.*", owner_alone},
    {".* proposals.*", known},
    {"GET (events|providers|models|skills|voice|kiosk|appstore/catalog).*", guests_too},
    {".* (providers/x/oauth|skills|voice|kiosk).*", known},
    {".* (agents|permissions|questions|proactivity|commands|mcp|ptys|config|browser).*", owner_alone},
    {".* (workspaces|projects|path|find|files|vcs|terminal|pipelines|appstore).*", owner_alone},
};

const Callers& admitted_to(Method method, std::string_view path) {
    const auto request = fmt::format("{} {}", method_name(method), replace_all(path, "/api/v1/", ""));
    for (const auto& [pattern, callers] : admissions) {
        if (Regex(fmt::format("^{}$", pattern)).is_match(request)) return callers;
    }
    throw std::runtime_error("nobody has decided who may call " + request);
}

std::string with_parameter(std::string_view path) {
    const std::size_t open = path.find('{');
    if (open == std::string_view::npos) return std::string(path);
    return fmt::format("{}x{}", path.substr(0, open), path.substr(path.find('}') + 1));
}

template <class T>
void write_record(const Path& path, const T& record) {
    must(create_folders(path.parent_path()));
    must(write_file(path, to_text(record)));
}

/// Writes the files of a body that has an owner, a user and devices, and yields each caller's token.
std::map<std::string, Token> set_up_body() {
    const KeyStore owner = make_random_keystore();
    const SecretKey user_key = make_random_keystore().key;
    const std::string user = key_fingerprint(user_key);
    write_record(master_key_path(), owner);
    write_record(users_path(), UserRegistry{{{user, "ana", {to_json(user_key).get<std::string>()}}}});
    write_record(devices_path(),
                 std::vector<DeviceInfo>{{.token_hash = sha256_hex("tablet")},
                                         {.token_hash = sha256_hex("phone"), .user_fp = user}});
    write_record(revoked_devices_path(), std::vector{sha256_hex("lost")});
    return {
        {"owner", {}},
        {"user", derive_auth_token(user_key)},
        {"bound device", "phone"},
        {"device", "tablet"},
        {"node", derive_node_token(owner.key)},
        {"guest", "made-up"},
        {"revoked", "lost"},
        {"nobody", no_token},
    };
}

/// What a page of another site is told.
const Json foreign_origin_refusal{{"error", "FOREIGN_ORIGIN"},
                                  {"message", "una página de otro sitio no puede hacer esta petición"}};

class Gate : public testing::Test {
protected:
    /// The status with which the gate refuses the request; 0 when it reaches its handler.
    int refusal(Method method, std::string_view target, const Token& token) const {
        return refusal_in(client.open_events(daemon.request(method, target, {}, token)));
    }
    static int refusal_in(const EventReader& reply) {
        const bool refused = reply.status() == 401 || reply.status() == 403;
        return refused && reply.header("content-length") == "0" ? reply.status() : 0;
    }

    const std::map<std::string, Token> tokens = set_up_body();
    Daemon daemon;
    BlockingClient client;
};

TEST_F(Gate, EveryRouteAdmitsItsCallersAndNoOthers) {
    // These need no input to switch the gate off.
    const std::set<std::string> too_drastic{"/api/v1/auth/disable", "/api/v1/auth/logout"};
    for (const Route& route : api_routes()) {
        const std::string path = with_parameter(route.path);
        const Callers& admitted = admitted_to(route.method, path);
        for (const auto& [caller, token] : tokens) {
            if (admitted.contains(caller) && too_drastic.contains(path)) continue;
            const int status = caller == "nobody" || caller == "revoked" ? 401 : 403;
            EXPECT_EQ(refusal(route.method, path, token), admitted.contains(caller) ? 0 : status)
                << caller << ": " << method_name(route.method) << " " << path;
        }
    }
}

// Any site can have the owner's browser send these: from a page of its own origin, or from one that reached
// the daemon under the site's name, pointed at this machine, whose calls to its own origin carry no "Origin".
// Only a bearer that names somebody speaks through such a page, and only the owner's files something in the
// owner's name.
TEST_F(Gate, APageOfAnotherSiteIsNobodyOnEveryRouteButHealth) {
    const std::set<std::string> too_drastic{"/api/v1/auth/disable", "/api/v1/auth/logout"};
    const Callers named{"owner", "user", "bound device", "device", "node"};
    const Regex health("^/(api/v1|global)/health$");
    const Regex filing(
        "^(POST auth/(pair/request|users/(activate|owner-login|import))|GET auth/pair/status/x)$");
    const std::string foreign = to_text(foreign_origin_refusal);
    const Header pages[] = {{"origin", "https://evil.example"},
                            {"host", fmt::format("rebind.example:{}", daemon.port())}};
    for (const Header& page : pages) {
        for (const Route& route : api_routes()) {
            const std::string path = with_parameter(route.path);
            const std::string request =
                fmt::format("{} {}", method_name(route.method), replace_all(path, "/api/v1/", ""));
            const Callers& admitted = admitted_to(route.method, path);
            for (const auto& [caller, token] : tokens) {
                if (admitted.contains(caller) && too_drastic.contains(path)) continue;
                const bool speaks =
                    health.is_match(path) ||
                    (named.contains(caller) && (caller == "owner" || !filing.is_match(request)));
                const int status = caller == "nobody" || caller == "revoked" ? 401 : 403;

                ClientRequest from_a_page = daemon.request(route.method, path, {}, token);
                from_a_page.headers.add(page.name, page.value);
                const EventReader reply = client.open_events(std::move(from_a_page));
                const bool refused =
                    reply.status() == 403 && reply.header("content-length") == std::to_string(foreign.size());
                EXPECT_EQ(refused, !speaks) << page.value << " " << caller << ": " << request;
                if (speaks)
                    EXPECT_EQ(refusal_in(reply), admitted.contains(caller) ? 0 : status)
                        << page.value << " " << caller << ": " << request;
            }
        }
    }
}

// While the token is not needed, such a page would read and change all that the owner may, also from afar.
TEST_F(Gate, APageUnderAnotherNameIsRefusedAlsoWhileTheTokenIsNotNeeded) {
    must(write_file(daemon.options().profile / "secret.txt", "secreto"));
    const auto send_for = [&](std::string host, std::string_view target, const Token& token) {
        ClientRequest request = daemon.request(Method::Get, target, {}, token);
        request.headers.add("host", std::move(host));
        return daemon.send(std::move(request));
    };
    const std::string rebound = fmt::format("rebind.example:{}", daemon.port());
    // The cluster's routes have a gate of their own.
    EXPECT_EQ(send_for(rebound, "/api/v1/cluster/status", "made-up").json, foreign_origin_refusal);
    EXPECT_EQ(send_for(rebound, "/api/v1/cluster/sessions", tokens.at("node")).status, 200);

    ASSERT_EQ(daemon.post("/api/v1/auth/disable").status, 200);
    for (const char* target : {"/api/v1/files/content?path=secret.txt", "/api/v1/memory", "/api/v1/sessions",
                               "/api/v1/auth/status", "/api/v1/cluster/status"}) {
        for (const Token& token : {no_token, Token("made-up")}) {
            const Reply refused = send_for(rebound, target, token);
            EXPECT_EQ(refused.status, 403) << target;
            EXPECT_EQ(refused.json, foreign_origin_refusal) << target;
        }
        for (const auto& direct : {fmt::format("localhost:{}", daemon.port()), std::string("[::1]")})
            EXPECT_EQ(send_for(direct, target, no_token).status, 200) << target << " " << direct;
    }
    EXPECT_EQ(send_for(rebound, "/api/v1/memory", tokens.at("user")).status, 200);
    EXPECT_EQ(send_for(rebound, "/api/v1/health", no_token).status, 200);
}

// A target that is a whole URL names the host that the request is for, whatever its "Host" says.
TEST_F(Gate, APageUnderAnotherNameInAWholeUrlIsRefusedWhateverItsHostHeaderSays) {
    const std::string port = std::to_string(daemon.port());
    const auto error_of = [&](std::string_view target, const Token& token) {
        Headers headers{{"host", "localhost:" + port}};
        if (!token->empty()) headers.add("authorization", "Bearer " + *token);
        const test::RawReply reply =
            run(raw_exchange(daemon.port(), request_bytes(fmt::format("GET {}", target), headers)));
        return reply.status == 403 ? parse_json(reply.body).value_or(Json()).value("error", "403")
                                   : std::to_string(reply.status);
    };
    const std::string rebound = "http://rebind.example:" + port;
    EXPECT_EQ(error_of(rebound + "/api/v1/sessions", "made-up"), "FOREIGN_ORIGIN");
    EXPECT_EQ(error_of(rebound + "/api/v1/health", "made-up"), "200");
    EXPECT_EQ(error_of(rebound + "/api/v1/sessions", daemon.token()), "200");
    EXPECT_EQ(error_of("http://localhost:" + port + "/api/v1/sessions", "made-up"), "200");

    ASSERT_EQ(daemon.post("/api/v1/auth/disable").status, 200);
    for (const char* path : {"/api/v1/sessions", "/api/v1/auth/status", "/api/v1/cluster/status"})
        EXPECT_EQ(error_of(rebound + path, no_token), "FOREIGN_ORIGIN") << path;
    EXPECT_EQ(error_of("http://127.0.0.1:" + port + "/api/v1/auth/status", no_token), "200");
}

TEST_F(Gate, OnlyTheExactTokenAfterTheExactSchemeCounts) {
    const std::string token = daemon.token();
    const std::pair<std::string, int> cases[] = {
        {"Bearer " + token, 200},       {"bearer " + token, 401},       {"Bearer  " + token, 403},
        {"Bearer " + token + "0", 403}, {"Bearer " + token + "é", 401}, {"Bearer " + token.substr(1), 403},
    };
    for (const auto& [header, status] : cases) {
        ClientRequest request = daemon.request(Method::Get, "/api/v1/agents", {}, no_token);
        request.headers.set("Authorization", header);
        EXPECT_EQ(daemon.send(request).status, status) << header;
    }
}

TEST_F(Gate, OnlyTheGlobalStreamTakesADecodedTokenFromTheQueryAndOnlyTheFirst) {
    const std::string owner = "token=" + daemon.token();
    const std::pair<std::string, int> cases[] = {
        {"/api/v1/events?a=b&" + owner, 0},
        {"/api/v1/events?token=" + *tokens.at("node"), 0},
        {"/api/v1/events?token=" + *tokens.at("user"), 0},
        {"/api/v1/events?token=phone", 0},
        {"/api/v1/events?token=made-up", 401},
        {"/api/v1/events?token=wrong&" + owner, 401},
        {"/api/v1/events?token=lost", 401},
        {"/api/v1/events?token=%74ablet", 0},
        {"/api/v1/models?" + owner, 401},
        {"/api/v1/events?tok%65n=" + percent_encode(*tokens.at("node")), 0},
    };
    for (const auto& [target, status] : cases) {
        EXPECT_EQ(refusal(Method::Get, target, no_token), status) << target;
    }
}

TEST_F(Gate, TheGlobalStreamShowsEachCallerOnlyItsOwnSessions) {
    EventReader owner = daemon.get_events();
    EventReader guest = daemon.get_events("/api/v1/events", "made-up");
    EventReader device = daemon.get_events("/api/v1/events?token=tablet", no_token);
    EventReader user = daemon.get_events("/api/v1/events?token=" + *tokens.at("user"), no_token);
    EventReader users_device = daemon.get_events("/api/v1/events?token=phone", no_token);

    ModelServer model{says("secreto")};
    daemon.use_model(model);
    const std::string owners = daemon.create_session();
    daemon.post_events("/api/v1/sessions/" + owners + "/prompt", {{"prompt", "hola"}}).rest();
    daemon.post("/api/v1/questions/q/reply");
    owner.next_containing("secreto");

    std::string session;
    for (const auto& [stream, caller] : {std::pair{&guest, "guest"}, {&device, "device"}, {&user, "user"}}) {
        session = daemon.create_session(Json::object(), tokens.at(caller));
        EXPECT_THAT(must(stream->next()).data, testing::HasSubstr(session)) << caller;
        owner.next_containing(session);
    }
    EXPECT_THAT(must(users_device.next()).data, testing::HasSubstr(session)) << "the user's";
}

}  // namespace
}  // namespace orva::test
