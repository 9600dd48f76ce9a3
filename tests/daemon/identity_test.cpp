#include <functional>
#include <future>
#include <utility>

#include "core/folders.h"
#include "identity/key_store.h"
#include "support/crypto.h"
#include "support/encoding.h"
#include "support/text.h"
#include "support/time.h"
#include "tests/daemon/cluster_fixture.h"
#include "tests/daemon/identity_fixture.h"
#include "tests/support/model_server.h"
#include "tests/support/raw_client.h"

namespace orva::test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// A JSON request whose client holds its body back until the daemon, having let the head in, asks for it.
RawClient held_back_request(std::uint16_t port, const std::string& target, const std::string& token,
                            const std::string& body) {
    RawClient client = run(RawClient::connect(port));
    run(client.send(request_bytes("POST " + target, {{"authorization", "Bearer " + token},
                                                     {"content-type", "application/json"},
                                                     {"content-length", std::to_string(body.size())},
                                                     {"expect", "100-continue"}})));
    EXPECT_EQ(run(client.read_head()).status, 100);
    return client;
}

/// The global event streams of the owner, of a user, of a device bound to that user and of an unbound one.
struct OpenStreams {
    EventReader owner;
    EventReader user;
    EventReader bound;
    EventReader unbound;
};

OpenStreams open_streams(const Daemon& daemon, const std::string& user, const std::string& bound,
                         const std::string& unbound) {
    return {daemon.get_events(), daemon.get_events("/api/v1/events", user),
            daemon.get_events("/api/v1/events?token=" + bound, no_token),
            daemon.get_events("/api/v1/events", unbound)};
}

TEST_F(Identity, ABodyGetsItsOwnerOnceAndKeepsItAcrossAKill) {
    must(create_folders(keys_dir()));
    must(write_file(master_key_path(), "{damaged"));
    EXPECT_EQ(status()["needs_setup"], true);

    Json born = set_up({{"name", " Ana "}});
    EXPECT_EQ(born["token"], daemon.token());
    EXPECT_EQ(must(read_file(keys_dir() / "master_key.json.bad")), "{damaged");
    EXPECT_EQ(daemon.post(auth("setup"), Json::object(), no_token).status, 401);
    EXPECT_EQ(daemon.post(auth("setup"), Json::object()).json["error"], "ALREADY_SETUP");
    daemon.put(auth("owner"), {{"avatar", "🦉"}});
    daemon.put(auth("body-name"), {{"name", " Casa "}});

    daemon.restart();
    const std::string key = born["public_key"];
    Json seen = status();
    EXPECT_EQ(seen["owner"]["fingerprint"], sha256_hex(must(base64_decode(key))));
    EXPECT_EQ(seen["owner"]["name"], "Ana");
    EXPECT_EQ(seen["owner"]["avatar"], "🦉");
    EXPECT_EQ(seen["body_name"], "Casa");
    EXPECT_EQ(daemon.get(auth("key/export")).json["key_b64"], key);
    EXPECT_THAT(daemon.output(), Not(HasSubstr(key)));

    Json login =
        daemon.post(auth("users/owner-login"), {{"fingerprint", seen["owner"]["fingerprint"]}}, no_token)
            .json;
    EXPECT_EQ(standing(login["session"]["token"].get<std::string>()), 403)
        << "a public fingerprint buys only a guest's token";
}

// Another account on this machine, a container on its network or a sandboxed program has no token.
TEST_F(Identity, OnlyTheOwnersTokenSetsTheBodyUpAndAnUnknownKindWritesNothing) {
    const Json attacker{{"token", "attacker-token"}};
    EXPECT_EQ(daemon.post(auth("setup"), attacker, no_token).status, 401);
    EXPECT_EQ(daemon.post(auth("setup"), attacker, "made-up").status, 403);

    const Json unknown_kind{{"error", "UNKNOWN_KEY_KIND"},
                            {"message", R"(El tipo de clave debe ser "random" o "passphrase".)"}};
    for (const auto* kind : {"Passphrase", "rsa", ""}) {
        const Reply refused =
            daemon.post(auth("setup"), {{"kind", kind}, {"passphrase", "una frase bien larga"}});
        EXPECT_EQ(refused.status, 400) << kind;
        EXPECT_EQ(refused.json, unknown_kind) << kind;
    }
    EXPECT_FALSE(path_exists(master_key_path()));
    EXPECT_EQ(standing("attacker-token"), 403);

    const Json born = set_up({{"kind", "random"}});
    EXPECT_EQ(born["public_key"].get<std::string>().size(), 44);
    EXPECT_EQ(born["token"], daemon.token());
    EXPECT_EQ(set_up({{"kind", "rsa"}})["error"], "ALREADY_SETUP") << "an owned body says so first";
}

TEST_F(Identity, APassphraseIsCountedInBytesAndAGivenTokenReplacesTheOld) {
    EXPECT_EQ(set_up({{"kind", "passphrase"}, {"passphrase", "elevenbytes"}})["error"],
              "PASSPHRASE_TOO_SHORT");
    Json born = set_up({{"kind", "passphrase"}, {"passphrase", "ññññññ"}, {"token", " nuevo "}});
    EXPECT_EQ(born["public_key"], nullptr);
    EXPECT_EQ(status()["owner"]["kind"], "passphrase");
    for (const auto* route : {"/api/v1/agents", "/api/v1/cluster/sessions"}) {
        EXPECT_EQ(daemon.get(route, "nuevo").status, 200);
        EXPECT_GT(daemon.get(route).status, 400);
    }
}

TEST_F(Identity, LogoutForgetsDevicesButOnlyDisablingOpensTheGate) {
    set_up();
    daemon.restart();
    const std::string device = pair("phone");
    const std::string node = derive_node_token(run(keystore_load_ok()).value().key);
    EXPECT_EQ(daemon.get("/api/v1/cluster/sessions", device).status, 200);
    EXPECT_EQ(daemon.get("/api/v1/cluster/sessions", node).status, 200);

    EXPECT_EQ(daemon.post(auth("logout")).json["needs_setup"], true);
    EXPECT_EQ(standing(no_token), 401);
    EXPECT_EQ(standing(device), 403);
    EXPECT_EQ(daemon.get("/api/v1/cluster/sessions", device).status, 401);
    EXPECT_EQ(daemon.get("/api/v1/cluster/sessions", node).status, 401);
    EXPECT_FALSE(daemon.get("/api/v1/cluster/status").json.contains("owner_hash"));

    daemon.post(auth("disable"));
    EXPECT_EQ(standing(no_token), 200);
    EXPECT_EQ(daemon.post(auth("setup"), Json::object(), no_token).json["auth"], "disabled");
}

TEST_F(Identity, LogoutEndsTheOpenStreamsOfTheDevicesThatItForgets) {
    const std::string ana = activate(register_user("Ana")).json.at("token");
    const std::string phone = pair("phone", ana);
    const std::string tablet = pair("tablet");
    auto [owner, user, bound, unbound] = open_streams(daemon, ana, phone, tablet);
    const std::string hers = daemon.create_session(Json::object(), ana);
    ModelServer model{ModelReply().say("Ho").hold().say("la")};
    daemon.use_model(model);
    EventReader turn =
        daemon.post_events("/api/v1/sessions/" + hers + "/prompt", {{"prompt", "hola"}}, phone);
    turn.next_containing("Ho");

    ASSERT_EQ(daemon.post(auth("logout")).status, 200);
    EXPECT_NO_THROW(bound.rest());
    EXPECT_NO_THROW(unbound.rest());
    EXPECT_NO_THROW(turn.rest());
    EXPECT_TRUE(daemon.wait_for_output("SSE client disconnected for session " + hers));
    const std::string mine = daemon.create_session(Json::object(), ana);
    user.next_containing(mine);
    owner.next_containing(mine);
}

TEST_F(Identity, AKeyFileThatCannotBeMovedOrDeletedFailsTheRequestAndChangesNothing) {
    const std::string device = pair("phone");
    must(create_folders(master_key_path() / "in the way"));
    must(create_folders(keys_dir() / "master_key.json.bad" / "in the way"));

    EXPECT_EQ(set_up({{"token", "nuevo"}})["error"], "KEY_CREATE_FAILED");
    EXPECT_EQ(daemon.post(auth("logout")).json["error"], "OWNER_WRITE");
    EXPECT_EQ(standing(device), 200);
}

// A body whose key file does not load has no owner, whatever keeps the file from loading.
TEST_F(Identity, ASetUpSetsAsideAKeyFileThatCannotBeRead) {
    must(create_folders(master_key_path()));
    EXPECT_EQ(status()["needs_setup"], true);

    EXPECT_EQ(set_up()["auth"], "enabled");
    EXPECT_EQ(status()["needs_setup"], false);
    EXPECT_EQ(must(file_info(keys_dir() / "master_key.json.bad")).kind, FileKind::Directory);
}

TEST_F(Identity, ADeviceCollectsItsTokenOnceAndStaysPairedOrRevoked) {
    const std::string code =
        daemon.post(auth("pair/request"), {{"device_name", "tablet"}}, no_token).json["pairing_code"];
    EXPECT_EQ(daemon.get(auth("pair/status/" + code), no_token).json, (Json{{"approved", false}}));
    EXPECT_EQ(daemon.get(auth("pair/pending")).json["pending"][0]["code"], code);
    daemon.post(auth("pair/approve"), {{"code", " " + to_lower(code)}, {"name", "Cocina"}});
    const std::string tablet = daemon.get(auth("pair/status/" + code), no_token).json["device_token"];
    EXPECT_EQ(daemon.get(auth("pair/status/" + code), no_token).status, 404);

    const std::string lost = pair("phone");
    EXPECT_EQ(daemon.del(auth("devices/" + sha256_hex(lost))).status, 200);
    daemon.restart();
    EXPECT_EQ(standing(tablet), 200);
    EXPECT_EQ(standing(lost), 401);
    EXPECT_EQ(daemon.get(auth("devices")).json["devices"][0]["name"], "Cocina");
    EXPECT_THAT(must(read_file(devices_path())), Not(HasSubstr(tablet)));

    must(remove_file(devices_path()));
    must(create_folders(devices_path() / "in the way"));
    EXPECT_EQ(daemon.del(auth("devices/" + sha256_hex(tablet))).json["error"], "DEVICES_WRITE");
    EXPECT_EQ(standing(tablet), 401);
}

TEST_F(Identity, ARevocationThatCouldNotBeWrittenGoesWithTheNextWrite) {
    const std::string tablet = pair("tablet");
    must(create_folders(revoked_devices_path() / "in the way"));
    EXPECT_EQ(daemon.del(auth("devices/" + sha256_hex(tablet))).json["error"], "DEVICES_WRITE");
    EXPECT_THAT(must(read_file(devices_path())), HasSubstr(sha256_hex(tablet)));

    must(remove_tree(revoked_devices_path()));
    const std::string phone = pair("phone");
    EXPECT_EQ(standing(tablet), 401);
    daemon.restart();
    EXPECT_EQ(standing(tablet), 401);
    EXPECT_EQ(standing(phone), 200);
}

TEST_F(Identity, ARevocationOutlivesTheLossOfItsFile) {
    const std::string tablet = pair("tablet");
    ASSERT_EQ(daemon.del(auth("devices/" + sha256_hex(tablet))).status, 200);
    for (const std::string_view loss : {"damaged", "deleted"}) {
        if (loss == "damaged") must(write_file(revoked_devices_path(), R"([")"));
        if (loss == "deleted") must(remove_file(revoked_devices_path()));
        pair(loss);
        EXPECT_EQ(standing(tablet), 401) << loss;
        daemon.restart();
        EXPECT_EQ(standing(tablet), 401) << loss;
    }
}

TEST_F(Identity, ADamagedFileIsSetAsideBeforeItIsReplacedAndADamagedModeAsks) {
    pair("tablet");
    const std::string whole = must(read_file(devices_path()));
    must(write_file(devices_path(), whole.substr(0, whole.size() - 1)));
    must(write_file(login_mode_path(), R"({"mode": "au)"));
    daemon.restart();

    EXPECT_EQ(daemon.get(auth("login-mode"), no_token).json["mode"], "always_ask");
    pair("phone");
    EXPECT_EQ(must(read_file(Path(devices_path()).concat(".bad"))), whole.substr(0, whole.size() - 1));
    EXPECT_TRUE(daemon.wait_for_output("devices.json estaba dañado: se guarda aparte como"));

    daemon.put(auth("login-mode"), {{"mode", "auto"}});
    EXPECT_EQ(must(read_file(Path(login_mode_path()).concat(".bad"))), R"({"mode": "au)");
    EXPECT_EQ(daemon.get(auth("login-mode"), no_token).json["mode"], "auto");
    must(write_file(login_mode_path(), R"({"mode": "sometimes"})"));
    EXPECT_EQ(daemon.get(auth("login-mode"), no_token).json["mode"], "always_ask");
    must(remove_file(login_mode_path()));
    EXPECT_EQ(daemon.get(auth("login-mode"), no_token).json["mode"], "auto");
}

TEST_F(Identity, TwoDaemonsOnOneHomeKeepTheDevicesThatEachPaired) {
    const Daemon other({.port = 7780});
    const std::string tablet = pair("tablet");
    const std::string code =
        other.post(auth("pair/request"), {{"device_name", "phone"}}, no_token).json.at("pairing_code");
    other.post(auth("pair/approve"), {{"code", code}});
    const std::string phone = other.get(auth("pair/status/" + code), no_token).json.at("device_token");
    EXPECT_EQ(other.get(auth("devices")).json["devices"].size(), 2);
    EXPECT_EQ(other.del(auth("devices/" + sha256_hex(tablet))).status, 200);
    const std::string kiosk = pair("kiosk");

    daemon.restart();
    EXPECT_EQ(standing(phone), 200);
    EXPECT_EQ(standing(kiosk), 200);
    EXPECT_EQ(standing(tablet), 401);
}

TEST_F(Identity, ADaemonForgetsTheDevicesThatAnotherOnTheSameHomeForgot) {
    const std::string tablet = pair("tablet");
    const Daemon other({.port = 7780});
    EventReader open = other.get_events("/api/v1/events", tablet);
    ASSERT_EQ(other.get("/api/v1/proposals", tablet).status, 200);

    ASSERT_EQ(daemon.post(auth("logout")).status, 200);
    const std::string code =
        other.post(auth("pair/request"), {{"device_name", "phone"}}, no_token).json.at("pairing_code");
    other.post(auth("pair/approve"), {{"code", code}});
    const std::string phone = other.get(auth("pair/status/" + code), no_token).json.at("device_token");

    EXPECT_EQ(other.get("/api/v1/proposals", tablet).status, 403);
    EXPECT_NO_THROW(open.rest());
    EXPECT_EQ(other.get("/api/v1/proposals", phone).status, 200);
    const Json listed = other.get(auth("devices")).json["devices"];
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]["name"], "phone");
}

// Nothing is asked of the second daemon while its streams wait to end: it looks at the files by itself.
TEST_F(Identity, ADaemonRefusesWithinASecondWhomAnotherOnTheSameHomeRevokedOrForgot) {
    const std::string ana = activate(register_user("Ana")).json.at("token");
    const std::string phone = pair("phone", ana);
    const std::string tablet = pair("tablet");
    Daemon other({.port = 7780});
    EventReader phones = other.get_events("/api/v1/events", phone);
    EventReader tablets = other.get_events("/api/v1/events?token=" + tablet, no_token);
    const std::string hers = other.create_session(Json::object(), ana);
    ModelServer model{ModelReply().say("Ho").hold().say("la")};
    other.use_model(model);
    EventReader turn = other.post_events("/api/v1/sessions/" + hers + "/prompt", {{"prompt", "hola"}}, phone);
    turn.next_containing("Ho");
    ASSERT_EQ(phones.status(), 200);
    ASSERT_EQ(tablets.status(), 200);
    const auto ends_soon = [](EventReader& stream) {
        const Stopwatch waited;
        EXPECT_NO_THROW(stream.rest());
        return waited.elapsed() < 3s;
    };

    ASSERT_EQ(daemon.del(auth("devices/" + sha256_hex(phone))).status, 200);
    EXPECT_TRUE(ends_soon(phones));
    EXPECT_TRUE(ends_soon(turn));
    EXPECT_TRUE(other.wait_for_output("SSE client disconnected for session " + hers));
    EXPECT_EQ(standing_on(other, phone), 401);
    const std::string code =
        other.post(auth("pair/request"), {{"device_name", "spare"}}, no_token).json.at("pairing_code");
    EXPECT_EQ(other.post(auth("pair/approve"), {{"code", code}}, phone).status, 401);
    EXPECT_EQ(other.get(auth("devices")).json["devices"].size(), 1u);
    EXPECT_EQ(standing_on(other, tablet), 200);

    ASSERT_EQ(daemon.post(auth("logout")).status, 200);
    EXPECT_TRUE(ends_soon(tablets));
    EXPECT_EQ(standing_on(other, tablet), 403);
    EXPECT_EQ(other.get(auth("devices")).json["devices"], Json::array());
}

// The second daemon hears only from the owner, whose token never makes it look at the files: each of the
// owner's device routes does, for a device paired through the first after the route before.
TEST_F(Identity, TheOwnersDeviceRoutesTakeTheDevicesAsAnotherDaemonOnTheSameHomeLeftThem) {
    const std::string tablet = pair("tablet");
    const Daemon other({.port = 7780});
    ASSERT_EQ(daemon.del(auth("devices/" + sha256_hex(tablet))).status, 200);
    pair("phone");
    const Json listed = other.get(auth("devices")).json["devices"];
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]["name"], "phone");

    const std::string kiosk = pair("kiosk");
    EXPECT_EQ(other.del(auth("devices/" + sha256_hex(kiosk))).status, 200);
    EXPECT_EQ(standing_on(other, kiosk), 401);

    const std::string ana = register_user("Ana");
    const std::string hers = pair("hers", activate(ana).json.at("token"));
    ASSERT_EQ(other.del(auth("users/" + ana)).status, 200);
    EXPECT_EQ(standing_on(other, hers), 401);
}

/// Does `step` while the device file can be neither read nor written, then puts it back as it was.
void with_the_device_file_in_the_way(const std::function<void()>& step) {
    const std::string filed = must(read_file(devices_path()));
    must(remove_file(devices_path()));
    must(create_folders(devices_path() / "in the way"));
    step();
    must(remove_tree(devices_path()));
    must(write_file(devices_path(), filed));
}

TEST_F(Identity, ALogoutThatCouldNotBeWrittenForgetsOnlyTheDevicesKnownWhenItWasAsked) {
    const std::string tablet = pair("tablet");
    const Daemon other({.port = 7780});
    with_the_device_file_in_the_way(
        [&] { EXPECT_EQ(daemon.post(auth("logout")).json["error"], "DEVICES_WRITE"); });

    const std::string phone = pair_through(other, "phone");
    // Goes to the file with the logout that waited.
    const std::string kiosk = pair("kiosk");
    expect_standings_here_and_on(other, {{tablet, 403}, {phone, 200}, {kiosk, 200}});
}

// The phone is paired through the second daemon before the logout, which the first learns only from the file.
TEST_F(Identity, ALogoutThatWaitsForItsWriteForgetsTooTheDevicesThatOnlyTheFileKnew) {
    const Daemon other({.port = 7780});
    const std::string phone = pair_through(other, "phone");
    const Path lock = Path(devices_path()).concat(".lock");
    must(remove_file(lock));
    must(create_folders(lock / "in the way"));
    EXPECT_EQ(daemon.post(auth("logout")).json["error"], "DEVICES_WRITE");
    must(remove_tree(lock));

    const std::string tablet = pair_through(other, "tablet");
    const std::string kiosk = pair("kiosk");
    expect_standings_here_and_on(other, {{phone, 403}, {tablet, 200}, {kiosk, 200}});
}

// A revocation holds at once, but a pairing only once it is stored.
TEST_F(Identity, WhatADaemonLearnsFromAnotherKeepsTheRevocationThatItCouldNotWriteYet) {
    const std::string tablet = pair("tablet");
    const Daemon other({.port = 7780});
    std::string code;
    with_the_device_file_in_the_way([&] {
        EXPECT_EQ(daemon.del(auth("devices/" + sha256_hex(tablet))).json["error"], "DEVICES_WRITE");
        code =
            daemon.post(auth("pair/request"), {{"device_name", "kiosk"}}, no_token).json.at("pairing_code");
        EXPECT_EQ(daemon.post(auth("pair/approve"), {{"code", code}}).json["error"], "DEVICES_WRITE");
    });
    EXPECT_EQ(poll(code).json, (Json{{"approved", false}}));

    const std::string phone = pair_through(other, "phone");
    EXPECT_EQ(standing(tablet), 401);
    EXPECT_EQ(standing(phone), 200);
    const Json listed = daemon.get(auth("devices")).json["devices"];
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]["name"], "phone");
}

TEST_F(Identity, AUserSignsInAsTheModeSaysAndTakesItsDevicesAlongWhenDeleted) {
    const std::string ana = register_user("Ana");
    EXPECT_EQ(status()["users"][0]["fingerprint"], ana.substr(0, 8));
    const std::string own_token = activate(ana).json["token"];
    const std::string phone = pair("phone", own_token);
    EXPECT_EQ(daemon.del(auth("devices/" + sha256_hex(pair("the owner's"))), phone).status, 403);

    daemon.put(auth("login-mode"), {{"mode", "always_ask"}});
    const Reply asked = activate(ana);
    EXPECT_EQ(asked.status, 403);
    daemon.post(auth("pair/approve"), {{"code", asked.json["pairing_code"]}}, phone);
    const std::string laptop = activate(ana).json["token"];
    EXPECT_EQ(daemon.get(auth("devices"), laptop).json["devices"].size(), 2u);

    EXPECT_EQ(activate(ana).status, 403);
    EXPECT_EQ(daemon.del(auth("users/" + ana)).status, 200);
    EXPECT_EQ(daemon.get(auth("pair/pending")).json["pending"], Json::array());
    EXPECT_EQ(standing(own_token), 403);
    EXPECT_EQ(standing(phone), 401);
    EXPECT_EQ(standing(laptop), 401);

    must(write_file(users_path(), "["));
    EXPECT_EQ(daemon.get(auth("users")).status, 500);
    EXPECT_EQ(daemon.post(auth("users"), {{"nickname", "Beto"}}).json["error"], "USERS_READ");
}

TEST_F(Identity, AnApprovalHeldBackUntilItsSenderIsRevokedOrDeletedPairsNothing) {
    const std::string ana = register_user("Ana");
    const std::string own_token = activate(ana).json["token"];
    const std::string phone = pair("phone", own_token);
    const Json asked = daemon.post(auth("pair/request"), {{"device_name", "spare"}}, no_token).json;
    const std::string body = to_text(Json{{"code", asked.at("pairing_code")}});

    for (const auto& [token, sender] :
         {std::pair(phone, "devices/" + sha256_hex(phone)), std::pair(own_token, "users/" + ana)}) {
        RawClient client = held_back_request(daemon.port(), auth("pair/approve"), token, body);
        ASSERT_EQ(daemon.del(auth(sender)).status, 200);

        run(client.send(body));
        // A revoked token is refused as at the gate; a deleted user's is a stranger's.
        EXPECT_EQ(run(client.read_reply()).status, sender.starts_with("devices") ? 401 : 403) << sender;
        EXPECT_EQ(daemon.get(auth("devices")).json["devices"], Json::array()) << sender;
    }
}

TEST_F(Identity, ARevocationOrADeletionEndsTheOpenStreamsOfWhomItConcernsAtOnce) {
    const std::string ana = register_user("Ana");
    const std::string own_token = activate(ana).json["token"];
    const std::string phone = pair("phone", own_token);
    const std::string tablet = pair("tablet");
    auto [owner, user, bound, unbound] = open_streams(daemon, own_token, phone, tablet);

    ASSERT_EQ(daemon.del(auth("devices/" + sha256_hex(tablet))).status, 200);
    EXPECT_FALSE(unbound.next());
    const std::string hers = daemon.create_session(Json::object(), own_token);
    user.next_containing(hers);
    bound.next_containing(hers);
    ModelServer model{ModelReply().say("Ho").hold().say("la")};
    daemon.use_model(model);
    EventReader turn =
        daemon.post_events("/api/v1/sessions/" + hers + "/prompt", {{"prompt", "hola"}}, phone);
    turn.next_containing("Ho");

    ASSERT_EQ(daemon.del(auth("users/" + ana)).status, 200);
    // What was sent before the deletion may still be read, but then the streams end.
    EXPECT_NO_THROW(user.rest());
    EXPECT_NO_THROW(bound.rest());
    EXPECT_NO_THROW(turn.rest());
    EXPECT_TRUE(daemon.wait_for_output("SSE client disconnected for session " + hers));
    owner.next_containing(daemon.create_session());
}

TEST_F(Identity, APromptWhoseBodyComesAfterItsSenderWasRevokedOrDeletedDoesNotRun) {
    const std::string ana = register_user("Ana");
    const std::string own_token = activate(ana).json["token"];
    const std::string tablet = pair("tablet");
    const std::string body = to_text(Json{{"prompt", "hola"}});

    for (const auto& [token, sender, status] : {std::tuple(tablet, "devices/" + sha256_hex(tablet), 401),
                                                std::tuple(own_token, "users/" + ana, 404)}) {
        const std::string session = daemon.create_session(Json::object(), token);
        RawClient client =
            held_back_request(daemon.port(), "/api/v1/sessions/" + session + "/prompt", token, body);
        ASSERT_EQ(daemon.del(auth(sender)).status, 200);

        run(client.send(body));
        EXPECT_EQ(run(client.read_head()).status, status) << sender;
        EXPECT_EQ(daemon.get("/api/v1/sessions/" + session + "/messages").json, Json::array()) << sender;
    }
}

TEST_F(Identity, SessionsPushedAfterTheirDeviceWasRevokedOrItsUserDeletedAreNotTaken) {
    const std::string ana = register_user("Ana");
    const std::string phone = pair("phone", activate(ana).json["token"]);
    const std::string tablet = pair("tablet");

    for (const auto& [token, sender] :
         {std::pair(tablet, "devices/" + sha256_hex(tablet)), std::pair(phone, "users/" + ana)}) {
        const std::string id = "late-" + token.substr(0, 8);
        const std::string body = to_text(to_json(SyncItems{fresh_session(id, "late")}));
        RawClient client = held_back_request(daemon.port(), cluster_sessions_path, token, body);
        ASSERT_EQ(daemon.del(auth(sender)).status, 200);

        run(client.send(body));
        EXPECT_EQ(run(client.read_head()).status, 401) << sender;
        EXPECT_FALSE(synced_titles(daemon.get(cluster_sessions_path)).contains(id)) << sender;
    }
}

TEST_F(Identity, AnImportedKeyWaitsForTheOwner) {
    const std::string key(32, 'k');
    const Json named{{"fingerprint", sha256_hex(key)}};
    const auto present = [&](std::string_view bytes) {
        return daemon
            .post(auth("users/import"), {{"nickname", "Ana"}, {"key_b64", base64_encode(bytes)}}, no_token)
            .json;
    };
    const auto state = [&] {
        return daemon.get(auth("users/import/status/" + sha256_hex(key)), no_token).json["status"];
    };

    EXPECT_EQ(present("short")["message"], "la key debe tener 32 bytes, se recibieron 5");
    EXPECT_EQ(present(key)["status"], "pending");
    EXPECT_EQ(activate(sha256_hex(key)).status, 404);
    daemon.post(auth("users/import/reject"), named);
    EXPECT_EQ(state(), "unknown");

    present(key);
    daemon.restart();
    EXPECT_THAT(daemon.get(auth("users/import/pending")).body,
                testing::AllOf(HasSubstr("Ana"), Not(HasSubstr("key_b64"))));
    daemon.post(auth("users/import/approve"), named);
    EXPECT_EQ(state(), "active");
    EXPECT_EQ(standing(activate(sha256_hex(key)).json["token"].get<std::string>()), 200);
}

TEST_F(Identity, OfFiftySimultaneousRegistrationsAndApprovalsNoneIsLost) {
    std::vector<std::future<std::string>> work;
    for (int i = 0; i < 50; ++i) {
        work.push_back(
            std::async(std::launch::async, [this, i] { return register_user(std::to_string(i)); }));
        work.push_back(std::async(std::launch::async, [this, i] { return pair(std::to_string(i)); }));
    }
    for (auto& each : work) each.get();

    daemon.restart();
    EXPECT_EQ(daemon.get(auth("users")).json["users"].size(), 50u);
    EXPECT_EQ(daemon.get(auth("devices")).json["devices"].size(), 50u);
}

}  // namespace
}  // namespace orva::test
