/*
 * Drives request_join and poll_join against a scripted master, checking what a kiosk sends, which
 * refusal it reports and what it keeps after approval. A test puts answers into the fixture's
 * route table, runs a request and then polls with the code it got, and reads `received`,
 * `credentials`, the join file or the peer table. The order matters: a poll with no request before
 * it is refused before anything is sent.
 */
#include "cluster/join.h"

#include "core/folders.h"
#include "tests/cluster/scripted_master.h"

namespace orva {
namespace {

using test::must;

constexpr const char* request_route = "POST /api/v1/auth/pair/request";
constexpr const char* status_route = "GET /api/v1/auth/pair/status/AB12";

struct Join : test::WithScriptedMaster {
    /// Has the master issue `code`, as a kiosk's front end would.
    Task<> ask_for(std::string code, std::optional<std::string> master_url = {}) {
        answers[request_route] = answering(200, {{"pairing_code", code}});
        must(co_await request_join(*cluster, {.master_url = std::move(master_url)}));
    }
};

// Folds status and code into one string, with "none" for success, so that a single comparison
// covers both and a failed test prints them.
template <class T>
std::string refusal(const JoinResult<T>& outcome) {
    return outcome ? "none" : fmt::format("{} {}", outcome.error().status, outcome.error().code);
}

ASYNC_TEST_F(Join, ARequestYieldsTheOwnersCodeOrSaysWhyNot) {
    answers[request_route] = answering(200, {{"pairing_code", "AB12"}});
    EXPECT_EQ(must(co_await request_join(*cluster, {.device_name = " "})).pairing_code, "AB12");
    EXPECT_EQ(received.back().body, R"({"device_name":"Kiosk","device_type":"kiosk"})");

    // The last address is that of the running master, but as host and port without a scheme, and
    // it is refused like the others.
    for (const auto& url : std::vector<std::string>{"", "file:///x", master_address()}) {
        EXPECT_EQ(refusal(co_await request_join(*cluster, {.master_url = url})), "502 MASTER_UNREACHABLE")
            << url;
    }
    answers[request_route] = answering(403, {});
    EXPECT_EQ(refusal(co_await request_join(*cluster, {})), "403 MASTER_REJECTED");
    answers[request_route] = answering(200, {});
    EXPECT_EQ(refusal(co_await request_join(*cluster, {})), "502 MASTER_NO_CODE");
    // Moves the table's time on by the whole silence limit, so the master counts as gone and there
    // is nobody left to ask.
    cluster->peers.refresh(Clock::now() + PeerTable::silence_limit);
    EXPECT_EQ(refusal(co_await request_join(*cluster, {})), "404 NO_MASTER_FOUND");
}

ASYNC_TEST_F(Join, TheCodeCannotNameAnotherPath) {
    co_await ask_for("../x?y");
    EXPECT_FALSE(must(co_await poll_join(*cluster, "../x?y")));
    // The code is put in capitals and percent-encoded, dots included, as a bare ".." would be a
    // path segment of its own.
    EXPECT_EQ(received.back().line, "GET /api/v1/auth/pair/status/%2E%2E%2FX%3FY");
}

ASYNC_TEST_F(Join, OnlyTheBodyThatIssuedACodeIsAsked) {
    EXPECT_EQ(refusal(co_await poll_join(*cluster, "AB12")), "404 NO_MASTER_FOUND");
    EXPECT_TRUE(received.empty());

    // One round lets the peer table choose the master, the other names it by address; the poll
    // must return to that body in both.
    for (const auto& named : std::vector<std::optional<std::string>>{std::nullopt, master.url()}) {
        co_await ask_for("AB12", named);
        cluster->peers.refresh(Clock::now() + PeerTable::silence_limit);
        // This peer has by far the higher score but nothing to answer with, so a poll that
        // followed the table would not show up in `received`.
        cluster->peers.upsert_peer({.host = "127.0.0.1", .port = 1, .score = 999});
        EXPECT_FALSE(must(co_await poll_join(*cluster, "AB12")));
        EXPECT_EQ(received.back().line, "GET /api/v1/auth/pair/status/AB12");
    }
}

ASYNC_TEST_F(Join, OnlyACompleteApprovalIsAdopted) {
    co_await ask_for("AB12");
    // Here "approved" is the text "true" and not a boolean, which counts as not approved yet.
    answers[status_route] = answering(200, {{"approved", "true"}, {"node_token", "t"}, {"owner_hash", "h"}});
    EXPECT_FALSE(must(co_await poll_join(*cluster, "AB12")));
    answers[status_route] = answering(200, {{"approved", true}, {"node_token", "t"}});
    EXPECT_EQ(refusal(co_await poll_join(*cluster, "AB12")), "502 INCOMPLETE_CREDENTIALS");
    EXPECT_EQ(credentials.node_token, "node-token");
    EXPECT_FALSE(path_exists(join_file_path()));

    answers[status_route] = answering(200, {{"approved", true}, {"node_token", "t"}, {"owner_hash", "h"}});
    // The code is trimmed and put in capitals before use, or the request would miss the route
    // scripted for AB12.
    must(must(co_await poll_join(*cluster, " ab12 ")));
    EXPECT_EQ(credentials.node_token, "t");
    EXPECT_EQ(to_text(must(co_await load_join_credentials())),
              to_text(JoinCredentials{"t", "h", master.url(), "Kiosk"}));

    // Once joined, the body stays with the master that approved it, whatever score another peer
    // announces.
    cluster->peers.upsert_peer({.host = "10.0.0.1", .port = default_port, .score = 999});
    EXPECT_EQ(cluster->peers.master_base_url(), master.url());
}

ASYNC_TEST_F(Join, AnApprovalHoldsAlsoWhenItCannotBeStored) {
    co_await ask_for("AB12");
    // A folder in the place of the join file makes the write fail.
    must(create_folders(join_file_path() / "in the way"));
    answers[status_route] = answering(200, {{"approved", true}, {"node_token", "t"}, {"owner_hash", "h"}});
    must(must(co_await poll_join(*cluster, "AB12")));
    EXPECT_EQ(credentials.node_token, "t");
    EXPECT_TRUE(log.contains("[join] no se pudo escribir "));
}

}  // namespace
}  // namespace orva
