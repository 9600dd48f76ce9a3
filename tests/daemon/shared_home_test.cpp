// Daemons on one home change the same files at the same moment. None loses what another wrote, none fails
// for another's write, and what they answered as done is in the files.

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "core/config_file.h"
#include "core/folders.h"
#include "support/crypto.h"
#include "support/encoding.h"
#include "tests/daemon/identity_fixture.h"

namespace orva::test {
namespace {

// Puts two more daemons beside the fixture's own and gives the tests a way to send them numbered
// requests from several threads. A test builds each request from its number, checks the gathered
// replies, then compares what the daemons list or what the files hold with the names it sent. Such
// comparisons belong after `in_parallel` has returned, when every request has its answer. Arrival
// order is not fixed, so names are compared as sets; the voice settings test sends its changes one
// by one instead and can foretell exact values.
class SharedHome : public Identity {
protected:
    /// Sends `request(daemon, number)` for each number below `count`, several at a time, each to one of the
    /// three daemons in turn, and yields the replies in the order of the numbers.
    std::vector<Reply> in_parallel(int count, const std::function<Reply(const Daemon&, int)>& request) const {
        // Six is a multiple of three, so a sender stays on one daemon: sender 1 takes numbers 1,
        // 7, 13 and so on, which all give 1 modulo 3. Each daemon thus serves two senders at once.
        // Each sender also keeps to even or to odd numbers, which matters to tests that choose the
        // request by parity.
        constexpr int senders = 6;
        // Sized before any thread starts, so the vector never reallocates. Each number belongs to
        // one sender, so no two threads write the same slot and no lock is needed.
        std::vector<Reply> replies(static_cast<std::size_t>(count));
        std::vector<std::future<void>> sending;
        for (int sender = 0; sender < senders; ++sender) {
            sending.push_back(std::async(std::launch::async, [&, sender] {
                for (int number = sender; number < count; number += senders) {
                    replies[static_cast<std::size_t>(number)] = request(*daemons[number % 3], number);
                }
            }));
        }
        // Waits for the sender and rethrows what a request threw in it. The replies are complete
        // only after the last of these calls.
        for (auto& sent : sending) sent.get();
        return replies;
    }

    // EXPECT goes on after a failure, so every refused reply is reported with its body, not just
    // the first.
    static void expect_all_done(const std::vector<Reply>& replies, std::string_view what) {
        for (const Reply& reply : replies) EXPECT_EQ(reply.status, 200) << what << ": " << reply.body;
    }

    /// What `field` holds in each element of `array`.
    static std::set<std::string> each(const Json& array, std::string_view field) {
        std::set<std::string> values;
        for (const Json& element : array) values.insert(element.at(field).get<std::string>());
        return values;
    }

    // The names run from zero without padding: `numbered("n", 3)` is n0, n1 and n2. A count of
    // zero gives an empty set.
    static std::set<std::string> numbered(std::string_view prefix, int count) {
        std::set<std::string> names;
        for (int number = 0; number < count; ++number) names.insert(fmt::format("{}{}", prefix, number));
        return names;
    }

    // Read from disk and not through a daemon, so a value that a daemon only holds in memory does
    // not count.
    static Json users_file() { return must(parse_json(must(read_file(users_path())))); }

    // As members of the derived class, these two are constructed after the fixture's `daemon` and
    // destroyed before it.
    const Daemon second{{.port = 7780}};
    const Daemon third{{.port = 7790}};
    // The size must match the `% 3` by which the tests pick a daemon; index 0 is the fixture's
    // own.
    const std::array<const Daemon*, 3> daemons{&daemon, &second, &third};
};

TEST_F(SharedHome, EveryProposalAndPipelineThatADaemonAnsweredIsKept) {
    constexpr int count = 90;
    // Two numbers share a name: 6 posts proposal n3 to the first daemon and 7 posts pipeline n3 to
    // the second. By parity, each daemon gets one sender of proposals and one of pipelines.
    expect_all_done(in_parallel(2 * count,
                                [](const Daemon& on, int number) {
                                    const std::string name = fmt::format("n{}", number / 2);
                                    if (number % 2 == 0)
                                        return on.post("/api/v1/proposals", {{"title", name}});
                                    return on.post("/api/v1/pipelines", {{"name", name}, {"script", "a.py"}});
                                }),
                    "created");

    // Every daemon must list all the names, including those posted to the other two, and there is
    // no wait before it is asked.
    for (const Daemon* each_daemon : daemons) {
        EXPECT_EQ(each(each_daemon->get("/api/v1/proposals").json, "title"), numbered("n", count));
        EXPECT_EQ(each(each_daemon->get("/api/v1/pipelines").json, "name"), numbered("n", count));
    }
}

TEST_F(SharedHome, EveryUserAndKeyImportThatADaemonAnsweredIsKept) {
    constexpr int count = 30;
    const std::string ana = register_user("Ana");
    // Each number gives a distinct key of 32 equal bytes, with values from 1 to 30 for this count.
    const auto key_of = [](int number) {
        return base64_encode(std::string(32, static_cast<char>(number + 1)));
    };
    // Each sign-in writes when the user was last seen.
    const auto and_sign_ins = [&](const std::function<Reply(const Daemon&, int)>& change) {
        // `change` is copied because it is a reference parameter, and the returned callable must
        // not depend on how long the argument lives. Even numbers carry the change under half
        // their number, so 60 requests make changes 0 to 29 and 30 sign-ins, and each daemon has
        // one sender of either kind.
        return [&, change](const Daemon& on, int number) {
            return number % 2 == 0 ? change(on, number / 2)
                                   : on.post(auth("users/activate"), {{"fingerprint", ana}}, no_token);
        };
    };

    expect_all_done(in_parallel(2 * count, and_sign_ins([&](const Daemon& on, int number) {
                                    return on.post(auth("users"), {{"nickname", fmt::format("u{}", number)}});
                                })),
                    "registered");
    expect_all_done(in_parallel(2 * count, and_sign_ins([&](const Daemon& on, int number) {
                                    return on.post(auth("users/import"),
                                                   {{"nickname", fmt::format("i{}", number)},
                                                    {"key_b64", key_of(number)}});
                                })),
                    "filed");
    // Checked between the two steps, so that an import lost while filing shows here and not as a
    // failed approval.
    EXPECT_EQ(each(must(parse_json(must(read_file(pending_imports_path())))), "nickname"),
              numbered("i", count));
    expect_all_done(in_parallel(2 * count, and_sign_ins([&](const Daemon& on, int number) {
                                    // The hash is taken over the raw 32 bytes, the same ones that
                                    // `key_of` encodes, not over their base64 text.
                                    const std::string fingerprint =
                                        sha256_hex(std::string(32, static_cast<char>(number + 1)));
                                    return on.post(auth("users/import/approve"),
                                                   {{"fingerprint", fingerprint}});
                                })),
                    "approved");

    // The sets must be equal, so a lost user and an unexpected one both fail: 30 registered, 30
    // imported and Ana make 61 names.
    std::set<std::string> expected = numbered("u", count);
    expected.merge(numbered("i", count));
    expected.insert("Ana");
    EXPECT_EQ(each(users_file()["users"], "nickname"), expected);
    EXPECT_EQ(must(parse_json(must(read_file(pending_imports_path())))), Json::array());
}

TEST_F(SharedHome, TheBodysNameAndLoginModeAreThoseOfAChangeThatWasAnsweredAsDone) {
    constexpr int count = 90;
    expect_all_done(in_parallel(count,
                                [](const Daemon& on, int number) {
                                    // The same remainder picks the daemon, so login mode changes
                                    // all go to `daemon` and name changes to the other two. Sender
                                    // 0 has only even multiples of three and sends "auto", while
                                    // sender 3 has the odd ones and sends "always_ask", so both
                                    // values compete on one daemon.
                                    if (number % 3 == 0) {
                                        return on.put(auth("login-mode"),
                                                      {{"mode", number % 2 == 0 ? "auto" : "always_ask"}});
                                    }
                                    return on.put(auth("body-name"), {{"name", fmt::format("n{}", number)}});
                                }),
                    "changed");

    // Which write lands last is not fixed, so any name of the range passes, but a mixed or empty
    // one does not.
    EXPECT_TRUE(numbered("n", count).contains(daemon.get(auth("body-name"), no_token).json.at("name")));
    const std::string mode = daemon.get(auth("login-mode"), no_token).json.at("mode");
    EXPECT_TRUE(mode == "auto" || mode == "always_ask") << mode;
    EXPECT_FALSE(path_exists(Path(body_name_path()).concat(".bad")));
    EXPECT_FALSE(path_exists(Path(login_mode_path()).concat(".bad")));
}

// The owner's fingerprint is in the users' file from its set-up on, whatever the other daemons write there.
TEST_F(SharedHome, ALogoutBesideSignInsOnAnotherDaemonLeavesTheFingerprintThatItShowedNoCredential) {
    const std::string ana = register_user("Ana");
    for (int round = 0; round < 5; ++round) {
        const Json key = set_up()["public_key"];
        const std::string shown = status()["owner"]["fingerprint"];
        // Files the owner's own key as a user's, and the next request approves it under the
        // fingerprint that the status showed. The logout then has to deal with a fingerprint that
        // is also a user's.
        ASSERT_EQ(daemon.post(auth("users/import"), {{"nickname", "Yo"}, {"key_b64", key}}).status, 200);
        ASSERT_EQ(daemon.post(auth("users/import/approve"), {{"fingerprint", shown}}).status, 200);

        auto signing_in = std::async(std::launch::async, [&] {
            for (int sign_in = 0; sign_in < 20; ++sign_in) {
                // An ASSERT here would leave only the lambda, not the test.
                EXPECT_EQ(second.post(auth("users/activate"), {{"fingerprint", ana}}, no_token).status, 200);
            }
        });
        // If this fails, the test returns at once, but the destructor of a future from
        // `std::async` waits for its thread, so `ana` outlives the sign-ins that use it.
        ASSERT_EQ(daemon.post(auth("logout")).status, 200) << round;
        // All sign-ins must have ended before the file is read, so that a late write of theirs
        // that dropped the former owner would be seen.
        signing_in.get();

        EXPECT_THAT(users_file()["former_owners"], testing::Contains(shown)) << round;
        const Reply reply = activate(shown);
        EXPECT_EQ(reply.status, 403) << round << ": " << reply.body;
        EXPECT_FALSE(reply.json.contains("token")) << round;
    }
}

// Each change of the voice settings starts from the file as it stands, whatever a daemon has in memory, and
// leaves the sections that are not its own as they were.
TEST_F(SharedHome, EveryVoiceSettingThatADaemonAnsweredIsKeptAndSeenByTheOthers) {
    const Path config = must(config_json_path());
    must(write_file(config, R"({"browser":{"autoLaunch":false},"theme":{"dark":true}})"));
    const auto voice_of = [](const Daemon& on) { return on.get("/api/v1/voice/config").json; };
    // Makes `second` answer from its settings before `daemon` changes them, so the 555 in its
    // later reply shows that it took up the other's write.
    ASSERT_EQ(voice_of(second)["commaPauseMs"], 77);

    ASSERT_EQ(daemon.post("/api/v1/voice/config", {{"commaPauseMs", 555}}).status, 200);
    const Reply changed = second.post("/api/v1/voice/config", {{"periodPauseMs", 666}});
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(changed.json["commaPauseMs"], 555);
    // One after another, each on another daemon than the one before it, and each member on all three.
    Json expected_voice = changed.json;
    for (int round = 0; round < 16; ++round) {
        // The remainder by 4 picks the member and the one by 3 the daemon, so 12 rounds meet every
        // pair. After 16 rounds `enabled` is false from round 12, `commaPauseMs` is 13,
        // `periodPauseMs` is 14 and `sttModel` is "base" from round 15.
        const Json change = round % 4 == 0   ? Json{{"enabled", round % 8 == 0}}
                            : round % 4 == 1 ? Json{{"commaPauseMs", round}}
                            : round % 4 == 2 ? Json{{"periodPauseMs", round}}
                                             : Json{{"sttModel", round % 8 == 3 ? "tiny" : "base"}};
        const Reply reply =
            daemons[static_cast<std::size_t>(round % 3)]->post("/api/v1/voice/config", change);
        ASSERT_EQ(reply.status, 200) << reply.body;
        // Replaces only the member just sent; the rest stays as in the full reply the loop began
        // with.
        expected_voice.update(change);
    }
    const Json stored = must(parse_json(must(read_file(config))));
    EXPECT_EQ(stored["voice"], expected_voice);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(stored["browser"], (Json{{"autoLaunch", false}}));
    EXPECT_EQ(stored["theme"], (Json{{"dark", true}}));

    // What the others wrote is seen within a second.
    for (const Daemon* each_daemon : daemons) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // Running out of time is not itself a failure: the check after the loop asks once more and
        // decides.
        while (voice_of(*each_daemon) != expected_voice && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(voice_of(*each_daemon), expected_voice) << each_daemon->port();
    }
    // After a restart the daemon can't answer from what it held in memory before.
    daemon.restart();
    EXPECT_EQ(voice_of(daemon), expected_voice);
}

}  // namespace
}  // namespace orva::test
