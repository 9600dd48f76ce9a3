// Another account on this machine, a container on its network or a page that the owner's browser opens all
// reach the daemon from loopback, without the owner's token. To them the routes that are open without a
// token give what they give to a stranger elsewhere.

#include <functional>

#include "core/folders.h"
#include "support/crypto.h"
#include "support/encoding.h"
#include "tests/daemon/identity_fixture.h"

namespace orva::test {
namespace {

// Repeats one byte 32 times, so key_b64(3) is the base64 of 32 bytes of value 3. Different numbers
// below 256 give different keys, and the same number gives the same key again, which a test uses
// to repeat an import on purpose.
std::string key_b64(int number) {
    return base64_encode(std::string(32, static_cast<char>(number)));
}

// The owner uses the key from a second device too, and so has registered it as a user.
TEST_F(Identity, TheOwnersFingerprintSignsInAsTheOwnersUserOnlyWithTheOwnersToken) {
    // The key imported below is the one that the set-up made, so the new user has the owner's
    // fingerprint and `owner` names both of them. The import files the key under that fingerprint,
    // and the approval then finds it by the same one.
    const Json key = set_up()["public_key"];
    const Json owner{{"fingerprint", status()["owner"]["fingerprint"]}};
    ASSERT_EQ(daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key}}).status, 200);
    ASSERT_EQ(daemon.post(auth("users/import/approve"), owner).json["status"], "active");

    // Both routes must give a stranger this same reply, so it is compared whole and not by its
    // status alone.
    const Json refused{{"error", "FORBIDDEN"},
                       {"message", "solo con el token del dueño; empareja el dispositivo"}};
    for (const auto* route : {"users/owner-login", "users/activate"}) {
        // The stranger's request and the owner's have the same route and body and differ in the
        // token alone, so the token is what decides between 403 and 200.
        const Reply stranger = daemon.post(auth(route), owner, no_token);
        EXPECT_EQ(stranger.status, 403) << route;
        EXPECT_EQ(stranger.json, refused) << route;

        const Reply owners = daemon.post(auth(route), owner);
        ASSERT_EQ(owners.status, 200) << route << ": " << owners.body;
        // The two routes put the new token in different places: activate at the top of the reply,
        // owner-login inside `session`. The string_view makes the comparison one of text, where
        // two `const char*` would compare addresses.
        const Json token = route == std::string_view("users/activate") ? owners.json["token"]
                                                                       : owners.json["session"]["token"];
        // A 200 from the route is not enough: the token that it handed out must itself be
        // accepted.
        EXPECT_EQ(standing(token.get<std::string>()), 200) << route;
    }
    EXPECT_EQ(daemon.get(auth("pair/pending"), "made-up").status, 403);
}

// Every caller could read the fingerprint while it was the owner's, so it proves nothing once it is not.
TEST_F(Identity, AFingerprintOnceShownAsTheOwnersSignsInOnlyWithTheOwnersApprovalOrToken) {
    const Json key = set_up()["public_key"];
    const std::string shown = status()["owner"]["fingerprint"];
    ASSERT_EQ(daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key}}).status, 200);
    ASSERT_EQ(daemon.post(auth("users/import/approve"), {{"fingerprint", shown}}).json["status"], "active");
    // Ana is the control. Her fingerprint was never the owner's, so it must go on signing in at
    // each step where the shown one is refused.
    const std::string ana = register_user("Ana");
    // Tries the shown fingerprint, expects a refusal that hands out no token, and returns the
    // pairing code filed for that attempt. A failed expectation does not stop the test, so the
    // code can be empty, and the approval further down then fails.
    const auto waits = [&](std::string_view when) {
        const Reply reply = activate(shown);
        EXPECT_EQ(reply.status, 403) << when << ": " << reply.body;
        EXPECT_EQ(reply.json.value("error", ""), "ACTIVATION_REQUIRES_APPROVAL") << when;
        EXPECT_FALSE(reply.json.contains("token")) << when;
        EXPECT_EQ(activate(ana).status, 200) << when << ": a fingerprint never shown signs in as before";
        return reply.json.value("pairing_code", "");
    };

    ASSERT_EQ(daemon.post(auth("logout")).status, 200);
    // The mode has to be `auto` for the refusals to mean anything: under `always_ask` Ana would
    // have to wait as well.
    ASSERT_EQ(daemon.get(auth("login-mode")).json["mode"], "auto");
    waits("after the logout");
    // After the restart the refusal can rest only on what was stored, not on what the earlier
    // process held in memory.
    daemon.restart();
    waits("after a restart");
    set_up();
    // The code of this third attempt is kept, as it is the one that the owner approves further
    // down.
    const std::string code = waits("under a new owner");

    // This comes before the approval, so that it is the owner's token that lets the fingerprint in
    // and not the approved code.
    const Reply owners = daemon.post(auth("users/activate"), {{"fingerprint", shown}});
    ASSERT_EQ(owners.status, 200) << owners.body;
    EXPECT_EQ(standing(owners.json.at("token").get<std::string>()), 200);

    ASSERT_EQ(daemon.post(auth("pair/approve"), {{"code", code}}).status, 200);
    // The same call that waited three times now succeeds, because the code of its last attempt has
    // been approved.
    const Reply approved = activate(shown);
    ASSERT_EQ(approved.status, 200) << approved.body;
    EXPECT_EQ(standing(approved.json.at("token").get<std::string>()), 200);
    // The nickname shows that the token belongs to the imported user and not to the new owner.
    EXPECT_EQ(approved.json["user"]["nickname"], "Yo");
}

/// Makes the key file one that no longer loads.
using Damage = std::function<void()>;

// Each entry works on the key file that a set-up has just written, so it must run after set_up().
// The text names the case in the failure messages.
const std::vector<std::pair<std::string, Damage>> damages{
    {"of a later version",
     [] {
         // This file is still whole JSON after the change and differs in its version alone, so the
         // load fails on what the file says and not on its syntax.
         Json file = must(parse_json(must(read_file(master_key_path()))));
         file["version"] = 2;
         must(write_file(master_key_path(), to_text(file)));
     }},
    {"cut short",
     [] { must(write_file(master_key_path(), must(read_file(master_key_path())).substr(0, 20))); }},
    {"with a line too many", [] { must(append_to_file(master_key_path(), "x\n")); }},
};

// The fingerprint is remembered when it becomes the owner's, so a key file that no longer loads leaves it
// behind too, whether a new set-up sets the file aside or a logout deletes it.
TEST_F(Identity, AFingerprintOnceShownStaysNoCredentialWhenItsKeyFileNoLongerLoads) {
    // Three damages and two ways of leaving make six rounds on one daemon, each with an owner, a
    // fingerprint and an imported user of its own.
    for (const auto& [damage, make_damaged] : damages) {
        for (const auto* leaving : {"setup", "logout"}) {
            const Json key = set_up()["public_key"];
            // The fingerprint has to be read before the damage, since afterwards the daemon
            // reports that it needs a set-up.
            const std::string shown = status()["owner"]["fingerprint"];
            ASSERT_EQ(daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key}}).status, 200);
            ASSERT_EQ(daemon.post(auth("users/import/approve"), {{"fingerprint", shown}}).status, 200);
            make_damaged();
            // This proves that the damage worked: the daemon counts the broken file as no owner at
            // all. If the key still loaded, the round would only repeat the test above.
            ASSERT_EQ(status()["needs_setup"], true) << damage;

            // The name in `leaving` is the route itself, so the same line either makes a new owner
            // or logs out.
            ASSERT_EQ(daemon.post(auth(leaving), Json::object()).status, 200) << damage << ", " << leaving;
            const Reply reply = activate(shown);
            EXPECT_EQ(reply.status, 403) << damage << ", " << leaving << ": " << reply.body;
            EXPECT_EQ(reply.json.value("error", ""), "ACTIVATION_REQUIRES_APPROVAL")
                << damage << ", " << leaving;
            EXPECT_FALSE(reply.json.contains("token")) << damage << ", " << leaving;
            // A round that ends with a set-up leaves a new key behind. Clearing the folder lets
            // the set_up() of the next round start without one.
            must(remove_tree(keys_dir()));
        }
    }
}

// An older version remembered the fingerprint only when it stopped being the owner's.
TEST_F(Identity, AStartRemembersTheOwnersFingerprintThatTheUsersFileDoesNotHoldYet) {
    const Json key = set_up()["public_key"];
    const std::string shown = status()["owner"]["fingerprint"];
    ASSERT_EQ(daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key}}).status, 200);
    ASSERT_EQ(daemon.post(auth("users/import/approve"), {{"fingerprint", shown}}).status, 200);
    // The approval has already written the fingerprint to the users file, while it is still the
    // owner's. The check of the exact array shows that the erase below takes away something that
    // was really there.
    Json users = must(parse_json(must(read_file(users_path()))));
    ASSERT_EQ(users["former_owners"], Json::array({shown}));
    users.erase("former_owners");
    must(write_file(users_path(), to_text(users)));

    daemon.restart();
    // The file is read straight after the restart, before any request that could have written the
    // entry, so the start itself must have put it back.
    EXPECT_EQ(must(parse_json(must(read_file(users_path()))))["former_owners"], Json::array({shown}));
    // With the key file damaged, the logout cannot learn the fingerprint from it. The refusal that
    // follows therefore rests on the entry that the start wrote.
    must(append_to_file(master_key_path(), "x\n"));
    ASSERT_EQ(daemon.post(auth("logout")).status, 200);
    EXPECT_FALSE(activate(shown).json.contains("token"));
}

// Without the record the key file stays as it is: a set-up makes no key and sets none aside, and a logout
// deletes none.
TEST_F(Identity, ASetUpOrLogoutThatCannotRememberTheFingerprintFailsAndMovesNothing) {
    set_up();
    // A lone bracket is not JSON, so the users file can be neither read nor added to, and both
    // routes have to stop with USERS_READ.
    must(write_file(users_path(), "["));
    for (const auto* leaving : {"logout", "setup"}) {
        // The logout runs first, against a key that loads. The set-up needs one that does not, as
        // that is the case in which it would set the file aside and make another.
        if (leaving == std::string_view("setup")) must(append_to_file(master_key_path(), "x\n"));
        // Read after the damage, so that the comparison below is with the bytes that the route
        // really found.
        const std::string before = must(read_file(master_key_path()));
        const Reply refused = daemon.post(auth(leaving), Json::object());
        EXPECT_EQ(refused.status, 500) << leaving;
        EXPECT_EQ(refused.json["error"], "USERS_READ") << leaving;
        EXPECT_EQ(must(read_file(master_key_path())), before) << leaving;
        // This is the name that a key file set aside would get.
        EXPECT_FALSE(path_exists(Path(master_key_path()).concat(".bad"))) << leaving;
    }
}

// Ten keys without a token fill the room and the eleventh gets 429, while the owner's own imports
// are still taken after that.
TEST_F(Identity, KeyImportsFromThisMachineWithoutTheTokenWaitInTheRoomOfAnAddress) {
    const auto import = [&](int number, const Token& token) {
        return daemon.post(auth("users/import"), {{"nickname", "n"}, {"key_b64", key_b64(number)}}, token);
    };
    for (int number = 0; number < 10; ++number) EXPECT_EQ(import(number, no_token).status, 200) << number;
    // Key 10 is refused here and accepted below with the owner's token, so it is the sender that
    // is held back and not the key.
    const Reply full = import(10, no_token);
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(full.json["error"], "TOO_MANY_PENDING_IMPORTS");
    EXPECT_EQ(import(3, no_token).json["status"], "pending") << "a key that waits already takes no place";

    for (int number = 10; number < 13; ++number) EXPECT_EQ(import(number, {}).status, 200) << number;
    // Ten keys from the stranger and three from the owner make 13. The refused key 10 and the
    // repeat of key 3 have added nothing.
    EXPECT_EQ(daemon.get(auth("users/import/pending")).json["pending"].size(), 13);
}

// The requests have the same device name and come from the same machine, so nothing in them tells
// one asker from another. Handing the waiting code to the second would let it collect a token
// meant for the first.
TEST_F(Identity, ARepeatedPairingRequestGetsACodeOfItsOwnAndNeverAnothersCode) {
    const auto ask = [&](const Token& token = no_token) {
        return daemon.post(auth("pair/request"), {{"device_name", "Escritorio"}}, token)
            .json.at("pairing_code")
            .get<std::string>();
    };

    const std::string front_end = ask();
    const std::string other = ask();
    expect_only_the_repeat_waits(front_end, other);

    // An approved request waits for whoever asked for it.
    ASSERT_EQ(daemon.post(auth("pair/approve"), {{"code", other}}).status, 200);
    // This request has the owner's token, and even so it gets a new code and not the approved one.
    const std::string again = ask({});
    EXPECT_NE(again, other);
    EXPECT_NE(again, front_end);
    // The approved code still yields its token after the later request, while the new code has
    // been approved by nobody.
    EXPECT_EQ(standing(poll(other).json.value("device_token", "")), 200);
    EXPECT_EQ(poll(again).json, (Json{{"approved", false}}));
}

// Ana's front end asks to sign in; another account that knows her fingerprint asks after it.
TEST_F(Identity, ARepeatedSignInGetsACodeOfItsOwnAndNeverAnothersCode) {
    // Without this mode Ana's fingerprint would sign in at once and no code would be filed.
    daemon.put(auth("login-mode"), {{"mode", "always_ask"}});
    const std::string ana = register_user("Ana");
    const auto ask = [&] {
        const Reply reply = activate(ana);
        EXPECT_EQ(reply.json["error"], "ACTIVATION_REQUIRES_APPROVAL");
        return reply.json.value("pairing_code", "");
    };

    const std::string front_end = ask();
    const std::string other = ask();
    expect_only_the_repeat_waits(front_end, other);

    ASSERT_EQ(daemon.post(auth("pair/approve"), {{"code", other}}).status, 200);
    // The second request took the place of the first, so the approval does not reach the first
    // code, which is gone.
    EXPECT_EQ(poll(front_end).json["error"], "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(standing(poll(other).json.value("device_token", "")), 200);
}

/// One of the routes that are open without a token, as a request that would file something.
struct OpenRoute {
    std::string name;
    // Builds the request anew at each call, so a route can send a fresh key or poll another code
    // from one call to the next.
    std::function<ClientRequest(const Token& token)> request;
    // The status once the origin is accepted, which for a sign-in that must wait is still 403.
    int accepted_status;
};

// Sends the same five requests twice over: first from foreign origins, which must be refused and
// leave no trace, then from accepted ones, which must get through.
TEST_F(Identity, PagesOfOtherSitesAreRefusedOnTheRoutesOpenWithoutAToken) {
    set_up();
    const std::string owner = status()["owner"]["fingerprint"];
    const std::string ana = register_user("Ana");
    // In this mode a sign-in files a request, so a page that got through would show up in the
    // pending list.
    daemon.put(auth("login-mode"), {{"mode", "always_ask"}});
    // This code is approved but nobody has collected its token yet, which is what a foreign page
    // would gain by polling it.
    const std::string approved =
        daemon.post(auth("pair/request"), {{"device_name", "Tableta"}}, no_token).json.at("pairing_code");
    ASSERT_EQ(daemon.post(auth("pair/approve"), {{"code", approved}}).status, 200);
    const std::string waiting =
        daemon.post(auth("pair/request"), {{"device_name", "Cocina"}}, no_token).json.at("pairing_code");

    // Each import takes the next number. A repeated key would take no new place, and the counts
    // below would miss it.
    int keys = 0;
    // The pair/status route reads this by reference, so changing it redirects the later polls.
    std::string polled = approved;
    const OpenRoute routes[] = {
        {"pair/request",
         [&](const Token& token) {
             return daemon.request(Method::Post, auth("pair/request"),
                                   {{"device_name", "Pixel 8 de Ana"}, {"device_type", "android"}}, token);
         },
         200},
        {"pair/status",
         [&](const Token& token) {
             return daemon.request(Method::Get, auth("pair/status/" + polled), nullptr, token);
         },
         200},
        {"users/activate",
         [&](const Token& token) {
             return daemon.request(Method::Post, auth("users/activate"), {{"fingerprint", ana}}, token);
         },
         403},  // It asks for the owner's approval.
        {"users/owner-login",
         [&](const Token& token) {
             return daemon.request(Method::Post, auth("users/owner-login"), {{"fingerprint", owner}}, token);
         },
         200},
        {"users/import",
         [&](const Token& token) {
             return daemon.request(Method::Post, auth("users/import"),
                                   {{"nickname", "Ana"}, {"key_b64", key_b64(++keys)}}, token);
         },
         200},
    };
    const auto send = [&](const OpenRoute& route, std::string_view origin, const Token& token) {
        return send_from(origin, route.request(token));
    };
    const Json refused = foreign_origin_refusal();
    // The daemon's own host on another port is another origin, so it belongs with the foreign
    // ones.
    const std::string other_port = fmt::format("http://127.0.0.1:{}", daemon.port() + 1);
    for (const auto* origin : {"https://evil.example", "null", "http://localhost:3000", other_port.c_str()}) {
        for (const OpenRoute& route : routes) {
            const Reply reply = send(route, origin, no_token);
            EXPECT_EQ(reply.status, 403) << route.name << " " << origin;
            EXPECT_EQ(reply.json, refused) << route.name << " " << origin;
        }
    }
    // After twenty refused requests the one entry left is the one that the test filed itself.
    const Json pending = daemon.get(auth("pair/pending")).json["pending"];
    ASSERT_EQ(pending.size(), 1) << pending;
    EXPECT_EQ(pending[0]["code"], waiting);
    EXPECT_EQ(daemon.get(auth("users/import/pending")).json["pending"], Json::array());
    // The refused polls must not have used up the approved code: its token is still there for the
    // device.
    EXPECT_EQ(standing(daemon.get(auth("pair/status/" + approved), no_token).json.value("device_token", "")),
              200);

    // The approved code has just given out its token, so the accepted pages poll the one that
    // still waits.
    polled = waiting;
    const std::string own_origin = fmt::format("http://127.0.0.1:{}", daemon.port());
    const std::pair<std::string, Token> accepted[] = {
        {"", no_token},
        {"http://localhost:5173", no_token},
        {own_origin, no_token},
        {"https://evil.example", Token()},  // A page that holds the owner's token is the owner.
    };
    for (const auto& [origin, token] : accepted) {
        for (const OpenRoute& route : routes) {
            const Reply reply = send(route, origin, token);
            EXPECT_EQ(reply.status, route.accepted_status)
                << route.name << " " << origin << ": " << reply.body;
            // The status alone cannot tell for users/activate, which answers 403 either way, so
            // the error must also be another one.
            EXPECT_NE(reply.json.value("error", ""), "FOREIGN_ORIGIN") << route.name << " " << origin;
        }
    }
    // One import for each of the four accepted entries. The foreign origins used up keys 1 to 4
    // and these sent 5 to 8, so a key let through earlier would raise the count.
    EXPECT_EQ(daemon.get(auth("users/import/pending")).json["pending"].size(), 4);
}

/// A request of a route that a guest may make, as `token` would send it.
struct GuestRoute {
    std::string name;
    std::function<ClientRequest(const Token& token)> request;
};

// A page of any site may have the owner's browser send a made-up bearer, or none.
TEST_F(Identity, APageOfAnotherSiteIsNobodyButOnTheHealthRoutesUnlessItsTokenNamesSomebody) {
    // The model answers any prompt, so its request count tells how many prompts really ran.
    ModelServer model;
    model.otherwise(says("hola"));
    daemon.use_model(model);
    set_up();
    const std::string guests = daemon.create_session(Json::object(), "made-up");
    const std::string ana = activate(register_user("Ana")).json.at("token");
    const std::string tablet = pair("tablet");

    const auto get = [&](std::string path) {
        // The inner function keeps a copy of `path`, because the parameter is gone by the time the
        // route is sent.
        return [&, path](const Token& token) { return daemon.request(Method::Get, path, {}, token); };
    };
    const GuestRoute routes[] = {
        {"auth/status", get(auth("status"))},
        {"cluster/status", get("/api/v1/cluster/status")},
        {"auth/login-mode", get(auth("login-mode"))},
        {"auth/body-name", get(auth("body-name"))},
        {"skills", get("/api/v1/skills")},
        {"memory", get("/api/v1/memory")},
        {"new memory",
         [&](const Token& token) {
             return daemon.request(Method::Post, "/api/v1/memory", {{"content", "nota de la página"}}, token);
         }},
        {"new session",
         [&](const Token& token) { return daemon.request(Method::Post, "/api/v1/sessions", {}, token); }},
        {"prompt",
         [&](const Token& token) {
             // Guests prompt in the session made above, and named callers in a new one of their
             // own. Making one for guests here would spoil the count of sessions below.
             const bool guest = token == no_token || token == Token("made-up");
             const std::string session = guest ? guests : daemon.create_session({}, token);
             return daemon.request(Method::Post, "/api/v1/sessions/" + session + "/prompt",
                                   {{"prompt", "hola"}}, token);
         }},
    };
    const auto send = [&](const GuestRoute& route, std::string_view origin, const Token& token) {
        return send_from(origin, route.request(token));
    };
    const Json refused = foreign_origin_refusal();
    for (const auto* origin : {"https://evil.example", "null", "http://localhost:3000"}) {
        for (const Token& token : {Token("made-up"), no_token}) {
            for (const GuestRoute& route : routes) {
                const Reply reply = send(route, origin, token);
                EXPECT_EQ(reply.status, 403) << route.name << " " << origin << " " << *token;
                EXPECT_EQ(reply.json, refused) << route.name << " " << origin << " " << *token;
                // The refusal has to carry this header, or the browser would keep the reply from
                // the page's script, which could then not read the message.
                EXPECT_EQ(reply.header("access-control-allow-origin"), "*") << route.name;
            }
        }
        for (const auto* health : {"/api/v1/health", "/global/health"}) {
            EXPECT_EQ(send_from(origin, daemon.request(Method::Get, health, {}, no_token)).status, 200)
                << health << " " << origin;
        }
    }
    // A 403 does not prove that nothing happened, so the effects are checked too: no prompt ran,
    // no memory was kept, and the one session is the one that the test made.
    EXPECT_EQ(model.request_count(), 0);
    EXPECT_EQ(daemon.get("/api/v1/memory", "made-up").json["memories"], Json::array());
    EXPECT_EQ(daemon.get("/api/v1/sessions", "made-up").json.size(), 1);

    const std::string own_origin = fmt::format("http://127.0.0.1:{}", daemon.port());
    // The made-up bearer passes from the first three origins, while the foreign one passes with
    // the tokens of Ana and of the tablet, which name somebody.
    const std::pair<std::string, Token> accepted[] = {
        {"", Token("made-up")},           {"http://localhost:5173", Token("made-up")},
        {own_origin, Token("made-up")},   {"https://evil.example", ana},
        {"https://evil.example", tablet},
    };
    for (const auto& [origin, token] : accepted) {
        for (const GuestRoute& route : routes) {
            const Reply reply = send(route, origin, token);
            EXPECT_EQ(reply.status, 200)
                << route.name << " " << origin << " " << *token << ": " << reply.body;
        }
    }
    // Each of the five entries sends one prompt, and the refused ones left the count at zero.
    EXPECT_EQ(model.request_count(), std::size(accepted));
}

}  // namespace
}  // namespace orva::test
