/*
 * Checks what a caller may do to the daemon's identity routes depending on its address, its token
 * and the page that sends the request, and what becomes of a pairing that cannot be stored.
 * RemoteIdentity adds addresses to the loopback device and rewrites requests to go to them, so one
 * machine plays both the owner's and several strangers'. Requests sent straight through the daemon
 * helper count as coming from this machine. The last two tests need no such addresses: they break
 * the device file or fill the disk, and look at the refused approval.
 */
#include "async/child_process.h"
#include "core/folders.h"
#include "platform/environment.h"
#include "support/encoding.h"
#include "support/text.h"
#include "tests/daemon/identity_fixture.h"
#include "tests/support/small_disk.h"

namespace orva::test {
namespace {

using testing::HasSubstr;

/// Gives the machine ten more addresses, 10.78.0.1 to 10.78.0.10: each stands for a host of the LAN. What
/// is sent to one of them comes from it, and not from loopback.
class RemoteIdentity : public Identity {
protected:
    // The test that fills the key imports also counts on this number: ten hosts with ten imports
    // each make the hundred that strangers may have waiting.
    static constexpr int hosts = 10;

    // With "replace" an address left over from a run that was cut short is no error, as it would
    // be with "add".
    RemoteIdentity() { EXPECT_TRUE(on_each_address("replace")); }
    ~RemoteIdentity() override { std::ignore = on_each_address("del"); }

    Reply post_from_afar(std::string_view route, const Json& body, const Token& token = no_token,
                         int host = 1) const {
        return send_from_afar(daemon.request(Method::Post, auth(route), body, token), host);
    }

    Reply get_from_afar(std::string_view route, int host = 1) const {
        return send_from_afar(daemon.request(Method::Get, auth(route), nullptr, no_token), host);
    }

private:
    static bool on_each_address(std::string_view change) {
        const std::string command = fmt::format(
            "for host in $(seq 1 {}); do PATH=$PATH:/sbin ip address {} 10.78.0.$host/32 dev lo; done", hosts,
            change);
        const auto ran = run(run_in_system_shell(command));
        return ran && ran->status.success();
    }

    Reply send_from_afar(ClientRequest request, int host) const {
        const std::string target = request.url.substr(daemon.url().size());
        request.url = fmt::format("http://10.78.0.{}:{}{}", host, daemon.port(), target);
        // Claims to be loopback in each request from afar, so the refusals below also show that
        // the daemon does not take this header's word for where a caller is.
        request.headers.add("x-forwarded-for", "127.0.0.1");
        return daemon.send(request);
    }
};

TEST_F(RemoteIdentity, OnlyTheTokenSetsTheBodyUpFromHereOrFromAfar) {
    EXPECT_EQ(post_from_afar("setup", Json::object()).status, 401);
    EXPECT_EQ(post_from_afar("setup", Json::object(), "made-up").status, 403);
    EXPECT_EQ(daemon.post(auth("setup"), Json::object(), no_token).status, 401);

    // Pages served from this very machine are foreign too, since their port is not the daemon's.
    // The requests carry no token, yet get 403 and not the 401 from above: the origin is judged
    // first.
    for (const auto* page : {"https://example.com", "http://localhost:3000", "http://127.0.0.1:8080"}) {
        ClientRequest from_a_page = daemon.request(Method::Post, auth("setup"), Json::object(), no_token);
        from_a_page.headers.add("origin", page);
        const Reply refused = daemon.send(from_a_page);
        EXPECT_EQ(refused.status, 403) << page;
        EXPECT_EQ(refused.json.value("error", ""), "FOREIGN_ORIGIN") << page;
    }

    // None of the refused attempts may have set anything up, or the last one, with the token,
    // would not be the first to do so.
    EXPECT_EQ(status()["needs_setup"], true);
    EXPECT_EQ(post_from_afar("setup", Json::object(), daemon.token()).status, 200);
}

TEST_F(RemoteIdentity, TheOwnersPublicFingerprintSignsInNoStrangerBeforeOrAfterItIsAUsers) {
    const Json key = set_up()["public_key"];
    // Read from the status, which is answered without a token: anyone who reaches the daemon can
    // learn this fingerprint.
    const Json owner{{"fingerprint", status()["owner"]["fingerprint"]}};
    const Reply stranger = post_from_afar("users/owner-login", owner);
    EXPECT_EQ(stranger.status, 200);
    const std::string strangers_token = stranger.json["session"]["token"];
    EXPECT_EQ(strangers_token.size(), 64);

    daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key}});
    // Looked at while the import still waits, that is, while there is a pending import to keep in
    // a file; the users' file is looked at after the approval.
    for (const Path& secret : {master_key_path(), pending_imports_path()}) {
        EXPECT_EQ(std::filesystem::status(secret).permissions(), std::filesystem::perms(0600)) << secret;
    }
    daemon.post(auth("users/import/approve"), owner);
    EXPECT_EQ(std::filesystem::status(users_path()).permissions(), std::filesystem::perms(0600));

    // Now that the fingerprint is a user's, both routes refuse it alone and accept it with the
    // owner's token from the same address, so it is the token that decides and not the distance.
    for (const auto* route : {"users/owner-login", "users/activate"}) {
        EXPECT_EQ(post_from_afar(route, owner).json["message"],
                  "solo con el token del dueño; empareja el dispositivo");
        EXPECT_EQ(post_from_afar(route, owner, daemon.token()).status, 200);
    }
    const std::string owners_token = daemon.post(auth("users/activate"), owner).json["token"];
    EXPECT_EQ(standing(owners_token), 200);
    // The stranger did get a session, but 403 is a guest's standing, and the token must not gain
    // rights when the owner's key becomes a user's.
    EXPECT_EQ(standing(strangers_token), 403);
    EXPECT_EQ(daemon.get(auth("pair/pending"), strangers_token).status, 403);
}

TEST_F(RemoteIdentity, AStrangerCanNeitherFloodThePairingRequestsNorMakeThemHuge) {
    // Refused for the length of its field, and without taking a place: the ten requests that
    // follow from the same address all get in.
    const Reply huge = post_from_afar("pair/request", {{"device_name", std::string(1'900'000, 'x')}});
    EXPECT_EQ(huge.status, 400);
    EXPECT_EQ(huge.json,
              (Json{{"error", "BAD_REQUEST"}, {"message", "device_name admite como máximo 256 bytes"}}));

    // Each name is different, because a repeated request may take the place of the one that waits
    // and would then not add to the count.
    for (int device = 0; device < 10; ++device) {
        EXPECT_EQ(post_from_afar("pair/request", {{"device_name", fmt::format("tablet {}", device)}}).status,
                  200);
    }
    const Reply full = post_from_afar("pair/request", {{"device_name", "one too many"}});
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(full.json["error"], "TOO_MANY_PAIRING_REQUESTS");
    // A full quota for the far host leaves this machine its own room, hence 10 + 1 = 11 waiting.
    EXPECT_EQ(daemon.post(auth("pair/request"), {{"device_name", "kiosk"}}, no_token).status, 200);
    EXPECT_EQ(daemon.get(auth("pair/pending")).json["pending"].size(), 11);
}

TEST_F(RemoteIdentity, OnlyTheAddressThatAskedForADeviceCollectsItsToken) {
    const std::string bob = activate(register_user("Bob")).json.at("token");
    const std::string code =
        post_from_afar("pair/request", {{"device_name", "tablet"}}).json.at("pairing_code");
    // Bob, who is not the owner, can read the code here, so knowing a code must not be enough to
    // collect the token behind it.
    EXPECT_EQ(daemon.get(auth("pair/pending"), bob).json["pending"][0]["code"], code);

    const Json unknown{{"error", "PAIRING_CODE_NOT_FOUND"},
                       {"message", "Código de emparejamiento no existe o ya fue usado"}};
    // Asks from a second host and from this machine, there with the code in lower case. Both get
    // the answer of a code that does not exist, so a wrong address does not even learn that the
    // code is real.
    const auto from_elsewhere = [&] {
        for (const Reply& reply : {get_from_afar("pair/status/" + code, 2),
                                   daemon.get(auth("pair/status/" + to_lower(code)), no_token)}) {
            EXPECT_EQ(reply.status, 404);
            EXPECT_EQ(reply.json, unknown);
        }
    };
    from_elsewhere();
    EXPECT_EQ(get_from_afar("pair/status/" + code).json, (Json{{"approved", false}}));
    daemon.post(auth("pair/approve"), {{"code", code}});
    from_elsewhere();
    // Collected last, to show that the attempts from elsewhere after the approval did not use the
    // code up.
    const std::string tablet = get_from_afar("pair/status/" + code).json.at("device_token");
    EXPECT_EQ(standing(tablet), 200);
}

// Bob asks to sign in from one host of the LAN; a stranger who learnt his code or his fingerprint uses
// another. The owner approves whatever code Bob tells.
TEST_F(RemoteIdentity, OnlyTheAddressThatAskedToSignInCollectsItsToken) {
    // In this mode an activation answers with a code to be approved and not with a token, which is
    // what code_of expects.
    daemon.put(auth("login-mode"), {{"mode", "always_ask"}});
    const Json bob{{"fingerprint", register_user("Bob")}};
    const auto activate_from = [&](int host) {
        return post_from_afar("users/activate", bob, no_token, host);
    };
    const auto code_of = [](const Reply& reply) {
        EXPECT_EQ(reply.json["error"], "ACTIVATION_REQUIRES_APPROVAL");
        return reply.json.value("pairing_code", "");
    };

    const Json unknown{{"error", "PAIRING_CODE_NOT_FOUND"},
                       {"message", "Código de emparejamiento no existe o ya fue usado"}};
    const auto from_elsewhere = [&](const std::string& code) {
        for (const Reply& reply :
             {get_from_afar("pair/status/" + code, 2), daemon.get(auth("pair/status/" + code), no_token)}) {
            EXPECT_EQ(reply.status, 404);
            EXPECT_EQ(reply.json, unknown);
        }
    };

    // Collected by polling the code.
    const std::string polled = code_of(activate_from(1));
    from_elsewhere(polled);
    EXPECT_EQ(get_from_afar("pair/status/" + polled).json, (Json{{"approved", false}}));
    daemon.post(auth("pair/approve"), {{"code", polled}});
    from_elsewhere(polled);
    // Bob's approval waits to be collected at this point. The same fingerprint from another
    // address must get a request of its own, not the approved one, and this machine is no
    // exception.
    const std::string strangers = code_of(activate_from(2));
    EXPECT_NE(strangers, polled);
    EXPECT_NE(code_of(daemon.post(auth("users/activate"), bob, no_token)), polled);
    EXPECT_EQ(standing(get_from_afar("pair/status/" + polled).json.value("device_token", "")), 200);

    // Collected by activating again.
    const std::string activated = code_of(activate_from(1));
    // Collecting the token spent the first approval, so the same host has to ask again and gets a
    // new code.
    EXPECT_NE(activated, polled);
    daemon.post(auth("pair/approve"), {{"code", activated}});
    // The stranger's repeat takes the place of its own request that waits, and nobody else's.
    const std::string repeated = code_of(activate_from(2));
    EXPECT_NE(repeated, strangers);
    from_elsewhere(activated);
    // The approved activation now answers with the token itself, to the address that asked for it.
    EXPECT_EQ(standing(activate_from(1).json.value("token", "")), 200);
    // The stranger's first code is gone even for the stranger, and the repeat still waits:
    // approving Bob's code approved nothing else for the same user.
    EXPECT_EQ(get_from_afar("pair/status/" + strangers, 2).json["error"], "PAIRING_CODE_NOT_FOUND");
    EXPECT_EQ(get_from_afar("pair/status/" + repeated, 2).json, (Json{{"approved", false}}));
}

TEST_F(RemoteIdentity, StrangersWhoFillTheKeyImportsLeaveRoomForThisMachine) {
    // A key of 32 equal bytes, so different numbers give different keys.
    const auto key = [](int number) { return base64_encode(std::string(32, static_cast<char>(number))); };
    // The keys run from 1 * 10 + 0 = 10 to 10 * 10 + 9 = 109, a hundred different ones that stay
    // clear of the 200 to 203 used below. A repeated key would not take a new place.
    for (int host = 1; host <= hosts; ++host) {
        for (int number = 0; number < 10; ++number) {
            const Json import{{"nickname", "n"}, {"key_b64", key(host * 10 + number)}};
            EXPECT_EQ(post_from_afar("users/import", import, no_token, host).status, 200);
        }
    }
    const Json stranger{{"nickname", "Uno más"}, {"key_b64", key(200)}};
    EXPECT_EQ(post_from_afar("users/import", stranger).json["error"], "TOO_MANY_PENDING_IMPORTS");

    for (int number = 201; number <= 203; ++number) {
        const Reply own = daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key(number)}});
        EXPECT_EQ(own.status, 200) << own.body;
        EXPECT_EQ(own.json["status"], "pending");
    }
    // The hundred from the ten hosts and the three from this machine; the stranger's refused
    // import is not among them.
    EXPECT_EQ(daemon.get(auth("users/import/pending")).json["pending"].size(), 103);
    EXPECT_EQ(post_from_afar("users/import", stranger, no_token, 2).status, 429);

    // A page of another site, which the owner's browser sends from this machine, is refused before that.
    ClientRequest from_a_page = daemon.request(Method::Post, auth("users/import"), stranger, no_token);
    from_a_page.headers.add("origin", "https://example.com");
    EXPECT_EQ(daemon.send(from_a_page).status, 403);
}

TEST_F(RemoteIdentity, AStrangerCanNeitherFloodTheKeyImportsNorMakeThemHuge) {
    const auto key = [](int number) { return base64_encode(std::string(32, static_cast<char>(number))); };
    // One byte over the limit; the loop below files names of exactly 256 bytes, so both sides of
    // the limit are covered.
    const Reply huge =
        post_from_afar("users/import", {{"nickname", std::string(257, 'n')}, {"key_b64", key(0)}});
    EXPECT_EQ(huge.status, 400);
    EXPECT_EQ(huge.json,
              (Json{{"error", "BAD_REQUEST"}, {"message", "nickname admite como máximo 256 bytes"}}));

    std::vector<std::string> filed;
    for (int number = 0; number < 10; ++number) {
        const Reply reply =
            post_from_afar("users/import", {{"nickname", std::string(256, 'n')}, {"key_b64", key(number)}});
        EXPECT_EQ(reply.status, 200);
        filed.push_back(reply.json.value("fingerprint", ""));
    }
    const Reply full = post_from_afar("users/import", {{"nickname", "Uno más"}, {"key_b64", key(10)}});
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(full.json["error"], "TOO_MANY_PENDING_IMPORTS");
    // Key 3 already waits from the loop, so filing it again needs no new place and passes although
    // the host's ten are taken.
    EXPECT_EQ(post_from_afar("users/import", {{"nickname", "Otra vez"}, {"key_b64", key(3)}}).json["status"],
              "pending");
    // The very key that was just refused from afar is taken from this machine, even without a
    // token. With the ten from the loop that makes the 11 counted next.
    EXPECT_EQ(daemon.post(auth("users/import"), {{"nickname", "Ana"}, {"key_b64", key(10)}}, no_token).status,
              200);
    EXPECT_EQ(daemon.get(auth("users/import/pending")).json["pending"].size(), 11);

    // Rejecting one import leaves nine of that host's, so a key not seen before fits again.
    daemon.post(auth("users/import/reject"), {{"fingerprint", filed.front()}});
    EXPECT_EQ(post_from_afar("users/import", {{"nickname", "Beto"}, {"key_b64", key(11)}}).status, 200);
}

// Root reads every file here, so a link to a folder stands for a file that the daemon may not read.
// A pairing that could not be stored would work until the next start alone, and on no other daemon.
TEST_F(Identity, ADeviceFileThatCannotBeReadIsLeftAsItIsAndAPairingThatCannotBeStoredIsRefused) {
    // Paired while the device file is still whole; its standing further down shows that the
    // running daemon goes on knowing it.
    const std::string tablet = pair("tablet");
    const Path elsewhere = devices_path().parent_path() / "elsewhere";
    must(create_folders(elsewhere));
    must(remove_file(devices_path()));
    std::filesystem::create_directory_symlink(elsewhere, devices_path());

    const std::string code =
        daemon.post(auth("pair/request"), {{"device_name", "phone"}}, no_token).json.at("pairing_code");
    const Reply refused = daemon.post(auth("pair/approve"), {{"code", code}});
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.json["error"], "DEVICES_WRITE");
    // The refused approval leaves the request waiting and does not mark it as approved.
    EXPECT_EQ(poll(code).json, (Json{{"approved", false}}));
    EXPECT_EQ(standing(tablet), 200);
    // Replacing the file by renaming a new one over it would have removed the link, and with it
    // whatever the daemon could not read.
    EXPECT_TRUE(std::filesystem::is_symlink(devices_path()));
    EXPECT_TRUE(daemon.wait_for_output("no se pudo guardar el dispositivo"));
}

// The disk is full when the approval comes, and has room again when it is repeated.
TEST(FullDisk, APairingThatCannotBeStoredIsRefusedWithItsCauseAndWaitsToBeApprovedAgain) {
    const SmallDisk small(must(current_folder()) / "disk", "1m");
    const Path& disk = small.folder();
    // Has its own daemon because the fixture's is built with its defaults, while this profile must
    // lie on the small disk.
    Daemon daemon({.profile = disk});
    const auto approve = [&](const std::string& code) {
        return daemon.post("/api/v1/auth/pair/approve", {{"code", code}});
    };
    const std::string code = daemon.post("/api/v1/auth/pair/request", {{"device_name", "phone"}}, no_token)
                                 .json.at("pairing_code");
    // Comes after the pairing request, so the approval is the step that meets the full disk.
    EXPECT_FALSE(write_file(disk / "ballast", std::string(1 << 20, 'x')));

    const Reply refused = approve(code);
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(refused.json["error"], "DEVICES_WRITE");
    EXPECT_THAT(refused.json.value("message", ""), HasSubstr("No space left on device"));
    EXPECT_FALSE(refused.json.contains("device_token"));
    EXPECT_EQ(daemon.get("/api/v1/auth/pair/status/" + code, no_token).json, (Json{{"approved", false}}));
    // The device must not be listed either, or it would seem paired until the next start.
    EXPECT_EQ(daemon.get("/api/v1/auth/devices").json["devices"], Json::array());

    must(remove_file(disk / "ballast"));
    // The same code as before: the refusal must not have used it up. The test stops here if it
    // fails, since there would be no token to collect.
    ASSERT_EQ(approve(code).status, 200);
    const std::string phone =
        daemon.get("/api/v1/auth/pair/status/" + code, no_token).json.at("device_token");
    // After a restart the token can be known only from what was stored, so the 200 proves that the
    // second approval reached the disk.
    daemon.restart();
    EXPECT_EQ(daemon.get("/api/v1/proposals", phone).status, 200);
}

}  // namespace
}  // namespace orva::test
