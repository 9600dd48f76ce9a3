/*
 * Provides a fixture in which a shadow body's state talks over HTTP to a test server in the
 * master's place. Requests pass through a catch-all route to respond(), which records them in
 * `received` and then looks up `answers`; a test scripts the master by assigning to that map. The
 * constructor sets the credentials and calls start_body(), which a test may call again to go on
 * with another store or none.
 */
#pragma once

#include <map>

#include "cluster/owner_check.h"
#include "cluster/state.h"
#include "support/log.h"
#include "tests/support/async_test.h"
#include "tests/support/test_server.h"

namespace orva::test {

/// A shadow with a real store, and a master whose answers the test decides.
class WithScriptedMaster : public testing::Test {
protected:
    using Answer = std::function<Response(const Request&)>;

    struct Received {
        std::string line;  ///< "GET /path?query"
        Headers headers;
        std::string body;
    };

    WithScriptedMaster() {
        credentials.node_token = "node-token";
        credentials.owner_hash = "our-owner";
        start_body(must(sqlite_storage_open({.path = "local.db"})));
    }

    /// Without a store, in memory-only mode.
    void start_body(std::shared_ptr<SessionStorage> with_store) {
        store = std::move(with_store);
        sessions.emplace(runtime, bus, store);
        cluster.reset(
            new ClusterState{*sessions, credentials, PeerTable({.host = "10.0.0.1"}), "./local.db"});
        cluster->peers.upsert_peer({.host = "127.0.0.1", .port = master.port(), .score = 1});
    }

    // Captures status and body by value, so the answer can be given repeatedly and after the
    // caller's variables are gone.
    static Answer answering(int status, Json body) {
        return [=](const Request&) { return json_response(status, body); };
    }

    /// The status of a body that holds `token` and believes itself to be at `address`.
    static Answer proving(std::string token, std::string address) {
        return [=](const Request& request) {
            Response response = json_response(200, Json{{"owner_hash", "our-owner"}});
            const auto challenge = request.headers.find("x-orva-challenge").value_or("");
            // The proof binds token, challenge and address together, so one made for another
            // address does not hold for this master.
            response.headers.add("x-orva-proof", node_proof(token, challenge, address));
            return response;
        };
    }

    std::string master_address() const { return fmt::format("127.0.0.1:{}", master.port()); }

    LogCapture log;
    std::vector<Received> received;
    // Must stand before `answers`, whose default status answer needs the server's port. The routes
    // read `answers` through `this`, which is fine as requests come only once the fixture is
    // built.
    TestServer master{routes()};
    /// By method and path; anything else is a 404.
    std::map<std::string, Answer> answers{
        {"GET /api/v1/cluster/status", proving("node-token", master_address())},
        {"GET /api/v1/cluster/sessions", answering(200, Json::array())},
        {"POST /api/v1/cluster/sessions", answering(200, {{"applied", 0}})},
    };

    AgentRuntime runtime;
    EventBus bus;
    // The cluster works on this same object: a test sees an adopted token here, and a change made
    // here counts from the next cycle.
    Credentials credentials;
    std::shared_ptr<SessionStorage> store;
    std::optional<SessionManager> sessions;
    std::unique_ptr<ClusterState> cluster;

private:
    Task<Response> respond(const Request& request) {
        const std::string route = fmt::format("{} {}", method_name(request.method), request.path);
        std::string body = must(co_await request.read_body());
        // Recorded before the answer is chosen, so an answer may inspect received.back(), and
        // requests that end in a 404 are listed too. The lookup leaves out the query.
        received.push_back(
            {route + (request.query.empty() ? "" : "?") + request.query, request.headers, body});
        co_return answers.contains(route) ? answers[route](request) : empty_response(404);
    }

    Router routes() {
        Router router;
        for (const Method method : {Method::Get, Method::Post}) {
            router.add(method, "/{*path}", [this](const Request& request) { return respond(request); });
        }
        return router;
    }
};

}  // namespace orva::test
