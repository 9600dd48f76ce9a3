/*
 * Drives the daemon's cluster routes over HTTP and checks the statuses, bodies and headers that
 * come back. Sessions are pushed by a POST to the sessions route and read back by a GET on the
 * same route, so many checks compare what was sent with what is then listed. The first tests ask
 * one owned daemon who may call and what they may see; later ones set two daemons of one owner, or
 * a daemon and a scripted master, against each other. Work that runs in the background is awaited
 * by polling, and a prompt's turn by reading its event stream to the end.
 */
#include <mutex>
#include <ranges>
#include <set>

#include "async/polling.h"
#include "identity/devices.h"
#include "support/encoding.h"
#include "support/gzip.h"
#include "support/text.h"
#include "tests/daemon/cluster_fixture.h"

namespace orva::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Key;

// googletest builds a new fixture for each test, so keys, tokens and daemon state do not carry
// over from one test to the next.
struct ClusterRoutes : testing::Test {
    // Leaving out `token` differs from passing `no_token`: the default gets through the gate,
    // while `no_token` is refused where a credential is needed.
    Reply send_with(Header header, Method method, std::string_view path, const Json& body = {},
                    const Token& token = {}) const {
        ClientRequest request = daemon.request(method, path, body, token);
        request.headers.add(header.name, header.value);
        return daemon.send(std::move(request));
    }

    // Replaces the whole file, so each call states the complete list of approved devices and an
    // empty list withdraws them. The daemon is not restarted after it: the next request must
    // already see the change.
    void approve_devices(const std::vector<DeviceInfo>& devices) const {
        must(write_file(daemon.folder() / "devices.json", to_text(devices)));
    }

    // Members are initialised in the order they are declared: the token and the daemon are both
    // made from `owner`, so it has to stay first.
    const KeyStore owner = make_random_keystore();
    const std::string node_token = derive_node_token(owner.key);
    Daemon daemon{owned_by(owner)};
};

TEST_F(ClusterRoutes, TheStatusIsPublicAndProvesTheNodeToken) {
    const Reply reply =
        send_with({"x-orva-challenge", "abc"}, Method::Get, cluster_status_path, {}, no_token);
    EXPECT_EQ(reply.json["owner_hash"], key_fingerprint(owner.key));
    EXPECT_EQ(reply.json["my_info"]["version"], "0.1.4");
    EXPECT_EQ(reply.header("x-orva-proof"), hex_encode(hmac_sha256(node_token, "abc|127.0.0.1:7779")));
}

TEST_F(ClusterRoutes, TheGateAdmitsOnlyLiveCredentialsOfThisOwner) {
    must(write_file(daemon.folder() / "revoked_devices.json", to_text(Json::array({sha256_hex("revoked")}))));
    daemon.restart();
    // The second hash is on both lists, so its 401 below shows that a revocation outweighs an
    // approval.
    approve_devices({{sha256_hex("device")}, {sha256_hex("revoked")}});

    // The token with a space before it is refused: a credential has to match exactly, with no
    // trimming.
    const std::pair<std::string, int> callers[] = {
        {daemon.token(), 200}, {node_token, 200},       {"device", 200}, {"", 401},
        {"guest", 401},        {" " + node_token, 401}, {"revoked", 401}};
    for (const auto& [token, status] : callers) {
        EXPECT_EQ(daemon.get(cluster_sessions_path, token).status, status) << token;
        // A path that does not exist answers 404 to admitted callers and 401 to the others, so a
        // stranger cannot learn from the status which routes there are.
        EXPECT_EQ(daemon.get("/nowhere", token).status, status == 200 ? 404 : 401) << token;
    }
    // The default token would be admitted here; the header that names another owner is enough to
    // turn the request away, with an error of its own.
    EXPECT_EQ(send_with({"x-orva-owner", "other"}, Method::Get, cluster_sessions_path).json["error"],
              "OWNER_MISMATCH");

    // The same token that got 200 above is refused on the next request, without a restart.
    approve_devices({});
    const Reply refused = daemon.get(cluster_sessions_path, "device");
    EXPECT_EQ(
        refused.body,
        R"({"error":"CLUSTER_UNAUTHORIZED","message":"Se requiere token de nodo o dispositivo aprobado"})");
    EXPECT_EQ(refused.header("content-type"), "");
    EXPECT_EQ(refused.header("access-control-allow-origin"), "*");
}

TEST_F(ClusterRoutes, ALogoutWithdrawsTheNodeTokenAtOnce) {
    // Shows that the token works beforehand, so that the 401 after the logout can be put down to
    // the logout.
    ASSERT_EQ(daemon.get(cluster_sessions_path, node_token).status, 200);
    ASSERT_EQ(daemon.post("/api/v1/auth/logout", Json::object()).status, 200);
    EXPECT_EQ(daemon.get(cluster_sessions_path, node_token).status, 401);
    // With the node token withdrawn there is nothing to key a proof with, though the status route
    // still answers.
    EXPECT_EQ(send_with({"x-orva-challenge", "abc"}, Method::Get, cluster_status_path).header("x-orva-proof"),
              "");
}

TEST_F(ClusterRoutes, AUsersDeviceReachesOnlyThatUsersSessions) {
    // `user_fp` ties the token to one user, unlike the approvals in the gate test, which name
    // none.
    approve_devices({{.token_hash = sha256_hex("tablet"), .user_fp = "ana"}});
    push(daemon, {fresh_session("owners", "private"), fresh_session("bobs", "private", "user:bob")});

    // One of the four may be taken, `anas`. `planted` does not name ana as its user, `bobs` names
    // bob, and `owners` claims ana for an id that already belongs to the owner's session.
    const Json items =
        to_json(SyncItems{fresh_session("anas", "hers", "user:ana"), fresh_session("planted", "x"),
                          fresh_session("bobs", "x", "user:bob"), fresh_session("owners", "x", "user:ana")});
    // The header claims to be bob, but the user bound to the device's token decides: ana's session
    // is the one applied.
    EXPECT_EQ(send_with({"x-orva-user-fp", "bob"}, Method::Post, cluster_sessions_path, items, "tablet").body,
              R"({"applied":1})");

    // Asks for the owner's sessions by name. The tablet still gets ana's alone, while the default
    // token gets the owner's and neither ana's nor bob's.
    const std::string as_owner =
        fmt::format("{}?user_fp={}", cluster_sessions_path, key_fingerprint(owner.key));
    EXPECT_THAT(synced_titles(daemon.get(as_owner, "tablet")), ElementsAre(Key("anas")));
    EXPECT_THAT(synced_titles(daemon.get(as_owner)), ElementsAre(testing::Pair("owners", "private")));
    // The snapshot is the whole database, with the sessions of every user, so a device bound to
    // one user is refused it.
    EXPECT_EQ(daemon.get("/api/v1/cluster/sync", "tablet").json["error"], "FORBIDDEN");
    EXPECT_EQ(daemon.post("/api/v1/cluster/peers", {}, "tablet").status, 403);
    EXPECT_EQ(daemon.post("/api/v1/cluster/events", {}, "tablet").status, 403);
}

// A join replaces the node token with one of the master that the caller names.
TEST_F(ClusterRoutes, JoiningNeedsTheOwnersTokenUntilAuthenticationIsOff) {
    constexpr const char* poll = "/api/v1/cluster/join/status/AB12";
    constexpr const char* ask = "/api/v1/cluster/join/request";
    // Port 1 on the local host is expected to have no listener, so a request that passes the gate
    // ends in `MASTER_UNREACHABLE` instead of a join.
    const Json named{{"master_url", "http://127.0.0.1:1"}};
    // Authentication must hold even with the key files gone: the callers in the loop are still
    // refused, the node token among them.
    must(remove_tree(daemon.folder() / "keys"));

    for (const Token& token : {no_token, Token(node_token), Token("made-up")}) {
        EXPECT_EQ(daemon.get(poll, token).status, 401);
        EXPECT_EQ(daemon.post(ask, named, token).status, 401);
    }
    // Both errors arise behind the gate, so they prove that the caller was let in without needing
    // a real master.
    EXPECT_EQ(daemon.get(poll).json["error"], "NO_MASTER_FOUND");
    EXPECT_EQ(daemon.post(ask, named).json["error"], "MASTER_UNREACHABLE");

    daemon.post("/api/v1/auth/disable");
    EXPECT_EQ(daemon.get(poll, no_token).json["error"], "NO_MASTER_FOUND");
    EXPECT_EQ(daemon.post(ask, named, no_token).json["error"], "MASTER_UNREACHABLE");
}

TEST_F(ClusterRoutes, TheSnapshotIsTheDatabaseUntilAnotherBodyIsMaster) {
    EXPECT_EQ(push(daemon, {fresh_session("large", std::string(3'000'000, 'x'))})["applied"], 1);

    const Reply snapshot = daemon.get("/api/v1/cluster/sync", node_token);
    const std::string file = must(read_file(daemon.folder() / "daemon.db"));
    // A gzip header without optional fields is ten bytes, twenty hex digits. Comparing all of it
    // keeps a time stamp or a platform mark from making equal databases differ on the wire.
    EXPECT_EQ(hex_encode(snapshot.body.substr(0, 10)), "1f8b08000000000000ff");
    // Compared inside `EXPECT_TRUE` so that a mismatch does not print two strings of megabytes, as
    // `EXPECT_EQ` would.
    EXPECT_TRUE(must(gzip_decompress(snapshot.body, file.size())) == file);
    // The hash and the size describe the file before compression, so a receiver checks them after
    // unpacking the body.
    EXPECT_EQ(snapshot.header("x-sha256"), sha256_hex(file));
    EXPECT_EQ(snapshot.header("x-original-size"), std::to_string(file.size()));

    const Json registration{{"host", "127.0.0.1"}, {"port", 7779},          {"version", "1"},
                            {"device", "d"},       {"peer_type", "daemon"}, {"score", 9999}};
    const Daemon assistant({.port = 7780, .profile = "assistant"});
    const Reply status = assistant.post("/api/v1/cluster/peers", registration);
    EXPECT_EQ(status.json["role"], "Shadow");
    // The registration claims 9999 and is listed with 100: a peer's claim is capped, not stored as
    // sent.
    EXPECT_EQ(status.json["peers"][0]["score"], 100);
    // This is the default token, which is admitted elsewhere; the refusal comes from the role, and
    // the body names that role.
    const Reply refused = assistant.get("/api/v1/cluster/sync");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json["role"], "Shadow");
}

TEST_F(ClusterRoutes, WithoutAStoreNothingIsOfferedOrTaken) {
    // A folder stands where this profile's database file would go, so the daemon cannot open its
    // store. It has to be there before the daemon starts.
    must(create_folders("forgetful/.orva/daemon-7780.db"));
    const Daemon forgetful({.port = 7780, .profile = "forgetful"});
    ClientRequest request =
        forgetful.request(Method::Post, cluster_sessions_path, to_json(SyncItems{fresh_session("a", "a")}));
    // Naming a user brings the per-user filter into play; the missing store must be what is
    // reported, and nothing logged as filtered.
    request.headers.add("x-orva-user-fp", "ana");

    EXPECT_EQ(forgetful.send(std::move(request)).body, R"({"applied":0,"error":"storage no disponible"})");
    EXPECT_THAT(forgetful.output(), testing::Not(HasSubstr("POST filtrado")));
    // Reading without a store gives an empty list rather than an error.
    EXPECT_EQ(forgetful.get(cluster_sessions_path).body, "[]");
}

TEST_F(ClusterRoutes, ARelayedEventReachesTheGlobalStream) {
    // The stream is opened before the event is posted, so that the event cannot pass before anyone
    // listens.
    EventReader events = daemon.get_events();
    const Json event{{"event_type", "session.created"}, {"session_id", "s"}};
    EXPECT_EQ(daemon.post("/api/v1/cluster/events", event, node_token).body, R"({"ok":true})");
    // `event_type` arrives as `type`, `_source` is added, and the payload that was not sent
    // becomes null.
    EXPECT_EQ(events.next_containing("_source").data,
              R"({"_source":"cluster","payload":null,"session_id":"s","type":"session.created"})");
}

TEST_F(ClusterRoutes, ALiveSessionTakesAPushOnlyBetweenItsRuns) {
    // The first reply is held back until `release`, which keeps the first run open for as long as
    // the test needs.
    ModelServer model{ModelReply().hold().say("uno"), says("dos")};
    daemon.use_model(model);
    const std::string id = daemon.create_session();
    const std::string prompt_path = fmt::format("/api/v1/sessions/{}/prompt", id);
    SessionSyncItem theirs = fresh_session(id, "from the other body");
    // Later than the turn that is to end first.
    theirs.updated_at = format_utc_timestamp(current_timestamp() + 30s);

    EventReader run = daemon.post_events(prompt_path, {{"prompt", "hola"}});
    // Once the model has the request, the run is surely under way; the push that follows would
    // otherwise race with its start.
    ASSERT_TRUE(poll_until(20s, 1ms, [&] { return model.request_count() == 1; }));
    // Refused although its stamp is 30 seconds ahead: a run in progress outweighs a newer copy.
    EXPECT_EQ(push(daemon, {theirs})["applied"], 0);
    model.release();
    // Reads the stream to its end, so the run is over before the same copy is pushed again.
    run.rest();

    EXPECT_EQ(push(daemon, {theirs})["applied"], 1);
    daemon.post_events(prompt_path, {{"prompt", "otra"}}).rest();
    // The pushed text and the second reply stand in one listing: the next turn was built on the
    // copy that was taken, not on the history from before it.
    EXPECT_THAT(
        daemon.get(cluster_sessions_path).body,
        testing::AllOf(HasSubstr(R"("content":"from the other body")"), HasSubstr(R"("content":"dos")")));
}

TEST_F(ClusterRoutes, ASessionThatArrivesCanBePromptedAtOnce) {
    const ModelServer model{says("respuesta")};
    daemon.use_model(model);
    EXPECT_EQ(push(daemon, {fresh_session("arrived", "from the other body")})["applied"], 1);

    // The session came through the cluster route, yet the session routes must know it without a
    // restart.
    EXPECT_EQ(daemon.get("/api/v1/sessions/arrived").json["id"], "arrived");
    daemon.post_events("/api/v1/sessions/arrived/prompt", {{"prompt", "hola"}}).rest();
    std::vector<std::string> contents;
    for (const Json& message : daemon.get("/api/v1/sessions/arrived/messages").json) {
        // System messages are skipped so that the comparison covers the conversation alone: the
        // pushed text, the prompt and the reply.
        if (message["role"] != "system") contents.push_back(message.value("content", ""));
    }
    EXPECT_THAT(contents, ElementsAre("from the other body", "hola", "respuesta"));
}

TEST(ClusterOwner, ASetUpAndALogoutReachTheClusterAtOnce) {
    // Started without an owner, unlike the fixture's daemon, so that the setup below is what
    // creates one.
    const Daemon daemon;
    const auto status = [&] {
        ClientRequest request = daemon.request(Method::Get, cluster_status_path, {}, no_token);
        request.headers.add("x-orva-challenge", "abc");
        return daemon.send(std::move(request));
    };
    EXPECT_FALSE(status().json.contains("owner_hash"));

    ASSERT_EQ(daemon.post("/api/v1/auth/setup", {{"kind", "random"}}).status, 200);
    // The daemon chose the key at random, so the test has to read it from the daemon's folder to
    // derive the token it expects.
    const auto owner =
        must(read_record<KeyStore>(must(read_file(daemon.folder() / "keys" / "master_key.json"))));
    const std::string node_token = derive_node_token(owner.key);
    const Reply owned = status();
    EXPECT_EQ(owned.json["owner_hash"], key_fingerprint(owner.key));
    EXPECT_EQ(owned.header("x-orva-proof"), hex_encode(hmac_sha256(node_token, "abc|127.0.0.1:7779")));
    EXPECT_EQ(daemon.get(cluster_sessions_path, node_token).status, 200);

    ASSERT_EQ(daemon.post("/api/v1/auth/logout").status, 200);
    const Reply ownerless = status();
    EXPECT_FALSE(ownerless.json.contains("owner_hash"));
    EXPECT_EQ(ownerless.header("x-orva-proof"), "");
    EXPECT_EQ(daemon.get(cluster_sessions_path, node_token).status, 401);
}

std::string prompt_path(const std::string& id) {
    return fmt::format("/api/v1/sessions/{}/prompt", id);
}

/// All that a prompt's stream says.
std::string prompted(const Daemon& daemon, const std::string& id, const std::string& prompt) {
    // The stream is read to its end, so the turn is over on return; callers that drop the text
    // rely on that.
    std::string said;
    for (const StreamEvent& event : daemon.post_events(prompt_path(id), {{"prompt", prompt}}).rest()) {
        said += event.data + "\n";
    }
    return said;
}

/// The session `id` as the cluster routes of `daemon` list it.
Json listed(const Daemon& daemon, const std::string& id) {
    for (const Json& item : daemon.get(cluster_sessions_path).json) {
        if (item["id"] == id) return item;
    }
    // An id that is not listed gives an empty value, not a failure, so a missing session shows up
    // in the caller's next check.
    return {};
}

/// `item` one turn longer, as another body would send it after that turn.
Json one_turn_on(Json item) {
    // The copy must both extend the held history and carry a fresh stamp to be taken as a later
    // version of it. `item` is passed by value, so the caller's stays as it was.
    item["messages"].push_back({{"role", "User"}, {"content", "en otro cuerpo"}});
    item["updated_at"] = format_utc_timestamp(current_timestamp());
    return item;
}

// One body's copy of a session, pushed to another as the first lists it, talks there to the same provider and
// model, and to none while that provider is missing. A copy that names neither, as older bodies send, leaves
// them as they are.
TEST(ClusterModel, ASessionTalksToItsOwnProviderOnEveryBody) {
    const KeyStore owner = make_random_keystore();
    Daemon made_on(owned_by(owner, "made_on"));
    DaemonOptions options = owned_by(owner, "synced_to");
    // Two daemons run side by side, so the second needs a port of its own besides its own profile.
    options.port = 7780;
    Daemon synced_to(options);
    const ModelServer stub{says("desde aquí")};
    made_on.use_model(stub, "stub");
    const std::string id = made_on.create_session({{"provider", "stub"}, {"model", "stub-model"}});
    prompted(made_on, id, "hola");
    // Stands for the provider that a session could wrongly fall back to. It has no replies
    // scripted, and its count must still be 0 at the end.
    ModelServer public_service;
    synced_to.use_model(public_service);
    // Takes raw JSON instead of a `SyncItems`, so that a field can be left out altogether, as the
    // older copy below needs.
    const auto push_json = [&](const Json& item) {
        return synced_to.post(cluster_sessions_path, Json::array({item})).json["applied"];
    };

    ASSERT_EQ(push_json(listed(made_on, id)), 1);
    EXPECT_THAT(prompted(synced_to, id, "¿sigues?"), HasSubstr("No provider 'stub' registered"));

    // One reply for each of the three turns that follow; the requests are kept, and the model
    // names in them are compared below.
    ModelServer stub_there{says("uno"), says("dos"), says("tres")};
    synced_to.use_model(stub_there, "stub");
    prompted(synced_to, id, "¿y ahora?");
    Json older = one_turn_on(listed(synced_to, id));
    older.erase("provider");
    older.erase("model");
    ASSERT_EQ(push_json(older), 1);
    prompted(synced_to, id, "¿sigues ahí?");
    Json larger = one_turn_on(listed(synced_to, id));
    larger["model"] = "stub-large";
    ASSERT_EQ(push_json(larger), 1);
    prompted(synced_to, id, "¿y con otro?");

    std::vector<Json> asked;
    for (const ModelRequest& request : stub_there.requests()) asked.push_back(request.body["model"]);
    // The first turn uses the synced model, the second keeps it although the copy before it named
    // none, and the third follows the copy that named `stub-large`.
    EXPECT_THAT(asked, ElementsAre("stub-model", "stub-model", "stub-large"));
    EXPECT_EQ(public_service.request_count(), 0);
    const Json held = listed(synced_to, id);
    EXPECT_EQ(held["provider"], "stub");
    EXPECT_EQ(held["model"], "stub-large");

    // A guest's copy from a body that would let guests use the owner's providers.
    Json guests = to_json(fresh_session("guests", "hola", "guest:"));
    guests["provider"] = "stub";
    guests["model"] = "stub-model";
    ASSERT_EQ(push_json(guests), 1);
    // The guest's session is applied, but the provider that it names is not kept, so it cannot
    // reach the owner's `stub`.
    EXPECT_EQ(listed(synced_to, "guests")["provider"], "opencode");
    EXPECT_EQ(stub_there.request_count(), 3);
}

/// A kiosk whose master's clock is a day ahead, and whose own is right.
struct ClusterClock : testing::Test {
    // Everything the kiosk needs is laid down here, but the kiosk itself is not started: a test
    // may still change `shared` and then calls `emplace`.
    ClusterClock() {
        shared.updated_at = format_utc_timestamp(current_timestamp() + 24h);
        master.otherwise([this](const ModelRequest& request) { return answer(request); });
        must(create_folders(".orva"));
        // Makes the kiosk start as already joined to the scripted master. The suffix `/v1` comes
        // off the model server's base URL because the cluster paths begin at the root.
        must(write_file(".orva/join.json",
                        to_text(Json{{"node_token", node_token},
                                     {"owner_hash", "the-owner"},
                                     {"master_url", *strip_suffix(master.base_url(), "/v1")},
                                     {"device_name", "Kiosk"}})));
    }

    ModelReply answer(const ModelRequest& request) {
        if (request.path == cluster_status_path) return document({{"owner_hash", "the-owner"}});
        // A push and a pull share one path and are told apart by the body: an array is a push,
        // which is recorded.
        if (request.path == cluster_sessions_path && request.body.is_array()) {
            const std::scoped_lock lock(mutex);
            pushed.push_back(must(read_record<SyncItems>(to_text(request.body))));
            // Claims to have applied nothing, and the pull below goes on offering the unchanged
            // `shared`, so the kiosk's own turn is put to the test again in later cycles.
            return document({{"applied", 0}});
        }
        if (request.path == cluster_sessions_path) return document(to_json(SyncItems{shared}));
        return ModelReply().status(404);
    }

    static ModelReply document(const Json& json) { return ModelReply().raw(to_text(json)).whole(); }

    /// The latest copy of the shared session that the kiosk sent.
    std::optional<SessionSyncItem> sent() {
        // Requests are answered while the test runs, so the list is read under the same mutex that
        // `answer` holds to add to it.
        const std::scoped_lock lock(mutex);
        for (const SyncItems& items : std::views::reverse(pushed)) {
            for (const SessionSyncItem& item : items) {
                if (item.id == shared.id) return item;
            }
        }
        return std::nullopt;
    }

    /// A change starts a cycle, which spares the test the wait for the timer.
    void hurry() const { push(*kiosk, {fresh_session("tick", "")}, node_token); }

    const std::string node_token = "node-token";
    SessionSyncItem shared = fresh_session("shared", "from the clock ahead");
    ModelServer master;
    std::mutex mutex;
    std::vector<SyncItems> pushed;
    ModelServer model{says("respuesta")};
    // Declared last and so destroyed first: the kiosk is gone before the list, the mutex and the
    // master that its requests use.
    std::optional<Daemon> kiosk;
};

TEST_F(ClusterClock, ATurnMadeHereOutlastsACopyStampedADayAhead) {
    kiosk.emplace();
    kiosk->use_model(model);
    const auto stamp = [&] { return synced_stamps(kiosk->get(cluster_sessions_path))[shared.id]; };
    // The comma runs `hurry` before each look at the stamp, which is empty until the shared
    // session has arrived.
    ASSERT_TRUE(poll_until(20s, 100ms, [&] { return hurry(), !stamp().empty(); }));
    const std::string taken = stamp();
    // The copy came stamped 24 hours ahead and is held with a stamp at most a minute from now.
    // Kept as sent, it would outrank turns made here for a day.
    EXPECT_LE(taken, format_utc_timestamp(current_timestamp() + 1min));
    EXPECT_TRUE(contains(kiosk->output(), "La sesión 'shared' llega con hora"));

    kiosk->post_events("/api/v1/sessions/shared/prompt", {{"prompt", "hola"}}).rest();
    EXPECT_GT(stamp(), taken);
    const std::size_t requests = master.request_count();
    // Waits for more than eight further requests, so that the master has had the chance to offer
    // its old copy again before the history is checked.
    ASSERT_TRUE(poll_until(20s, 100ms, [&] { return hurry(), master.request_count() > requests + 8; }));

    EXPECT_EQ(kiosk->get("/api/v1/sessions/shared/messages").json.back()["content"], "respuesta");
    const auto last_sent = sent();
    ASSERT_TRUE(last_sent);
    EXPECT_EQ(last_sent->messages.back().content, "respuesta");
    EXPECT_GT(last_sent->updated_at, taken);
}

TEST_F(ClusterClock, OnlyACopyThatKeepsEveryTurnMadeHereReplacesIt) {
    // As a session is once it has had a turn: a turn here adds to it, and so extends it.
    shared.messages.insert(shared.messages.begin(), new_system_message("Eres un asistente."));
    // `answer` reads `shared` without the mutex, so a change to it belongs before the kiosk
    // starts.
    kiosk.emplace();
    kiosk->use_model(model);
    const auto held = [&] {
        for (SessionSyncItem& item : must(read_record<SyncItems>(kiosk->get(cluster_sessions_path).body))) {
            if (item.id == shared.id) return std::optional(std::move(item));
        }
        // Written out because the returns of a lambda must deduce one type, which `std::nullopt`
        // would break.
        return std::optional<SessionSyncItem>();
    };
    ASSERT_TRUE(poll_until(20s, 100ms, [&] { return hurry(), held().has_value(); }));
    kiosk->post_events("/api/v1/sessions/shared/prompt", {{"prompt", "hola"}}).rest();
    const SessionSyncItem turned = *held();
    ASSERT_EQ(turned.messages.back().content, "respuesta");
    const auto stamped = [&](Timestamp time) { return format_utc_timestamp(time); };
    const Timestamp turned_at = must(parse_iso8601_timestamp(turned.updated_at));

    // The master's copy again, now stamped within this body's clock and after its turn.
    SessionSyncItem shorter = shared;
    // One millisecond after the turn makes this copy the newer by stamp, yet it lacks the turn's
    // messages, so it must be refused.
    shorter.updated_at = stamped(turned_at + 1ms);
    EXPECT_EQ(push(*kiosk, {shorter}, node_token)["applied"], 0);
    EXPECT_EQ(held()->messages, turned.messages);

    // Turns taken elsewhere on this body's copy, stamped by a clock ahead and by one behind.
    SessionSyncItem longer = turned;
    // The second stamp is older than what is held and the copy is still taken: extending the held
    // history counts for more than the clock. `longer` keeps growing, so the second push contains
    // the first one's message.
    for (const Timestamp time : {current_timestamp() + 24h, current_timestamp() - 1h}) {
        longer.messages.push_back(new_user_message("elsewhere at " + stamped(time)));
        longer.updated_at = stamped(time);
        EXPECT_EQ(push(*kiosk, {longer}, node_token)["applied"], 1);
        const SessionSyncItem taken = *held();
        EXPECT_EQ(taken.messages, longer.messages);
        EXPECT_LE(taken.updated_at, stamped(current_timestamp() + clock_allowance));
    }
}

/// The messages of `id` as the cluster routes list them, and as the session routes show them.
std::pair<std::string, std::string> histories_of(const Daemon& daemon, const std::string& id) {
    // Stays empty when the id is not listed, so two bodies that both lack the session would
    // compare as equal; the caller pushes it to both first.
    std::string listed;
    for (const SessionSyncItem& item : must(read_record<SyncItems>(daemon.get(cluster_sessions_path).body))) {
        if (item.id == id) listed = to_text(item.messages);
    }
    std::string shown;
    for (const Json& message : daemon.get(fmt::format("/api/v1/sessions/{}/messages", id)).json) {
        shown += message.value("content", "") + "\n";
    }
    return {listed, shown};
}

// A master and a shadow body that took turns on one session under one stamp before they met, in both
// arrangements: the copy that wins must travel up in the push, or down in the pull, and be the same.
TEST(ClusterTie, TwoCopiesStampedAlikeBecomeOneChosenAlikeWhereverEachWas) {
    const KeyStore owner = make_random_keystore();
    const std::string stamp = format_utc_timestamp(current_timestamp() - 1min);
    // Both copies share the stamp and the first message and differ in the last, so neither the
    // time nor the length of the history can settle which wins.
    const auto copy = [&](const char* answer) {
        SessionSyncItem item = fresh_session("shared", "base");
        item.updated_at = stamp;
        item.messages.push_back({.role = Role::Assistant, .content = answer});
        return item;
    };
    const SessionSyncItem copies[] = {copy("answered on one"), copy("answered on the other")};

    std::set<std::pair<std::string, std::string>> kept;
    // Round 0 gives the master the first copy and the shadow the second; round 1 swaps them. The
    // profiles carry the round's number, so each round starts with empty stores.
    for (const int first : {0, 1}) {
        const Daemon master(owned_by(owner, fmt::format("master{}", first)));
        DaemonOptions options = owned_by(owner, fmt::format("shadow{}", first));
        options.port = 7780;
        const Daemon shadow(options);
        ASSERT_EQ(push(master, {copies[first]})["applied"], 1);
        ASSERT_EQ(push(shadow, {copies[1 - first]})["applied"], 1);

        shadow.post("/api/v1/cluster/peers", {{"host", "127.0.0.1"},
                                              {"port", master.port()},
                                              {"version", ""},
                                              {"device", ""},
                                              {"peer_type", "daemon"}});
        // Pushing a tick starts a cycle. Equal histories alone are not enough: `last_sync` must be
        // a string too, which shows that a sync has been recorded.
        const auto converged = [&] {
            push(shadow, {fresh_session("tick", "")});
            return shadow.get(cluster_status_path).json["last_sync"].is_string() &&
                   histories_of(master, "shared") == histories_of(shadow, "shared");
        };
        ASSERT_TRUE(poll_until(30s, 100ms, converged)) << shadow.output();
        kept.insert(histories_of(shadow, "shared"));
        // Settling the tie leaves the stamp alone; a new one would make the winner look like a
        // later edit.
        EXPECT_EQ(synced_stamps(shadow.get(cluster_sessions_path))["shared"], stamp);
    }
    // A set drops duplicates, so one entry after two rounds means that the same copy won in both
    // places. Which of the two it is stays open.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_THAT(kept.begin()->second, testing::StartsWith("base\nanswered on "));
}

}  // namespace
}  // namespace orva::test
