/*
 * Sends requests to a running daemon and checks how its router answers before and around the
 * handlers: CORS, refusals by token, method or host name, malformed requests, and the static pages
 * of the UI. Most tests go through the usual client; the malformed ones are sent as raw bytes. The
 * UI tests write a small folder first and point the daemon to it with ORVA_UI_DIR, which must be
 * in its environment when it starts.
 */
#include "platform/path.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/raw_client.h"

namespace orva::test {
namespace {

// Makes the smallest folder that can serve as a UI. The text tells which folder a reply came from.
void write_page(const Path& folder, std::string_view text) {
    must(create_folders(folder));
    must(write_file(folder / "index.html", text));
}

TEST(ApiRouter, AnswersPreflightsAndPutsCorsOnRefusals) {
    const Daemon daemon;
    EXPECT_EQ(daemon.get("/global/health", no_token).body, R"({"healthy":true,"version":"0.1.0"})");

    // Browsers send a preflight without credentials, so it has to succeed without a token or no
    // cross-origin call could follow.
    const Reply preflight = daemon.send(daemon.request(Method::Options, "/api/v1/agents", {}, no_token));
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "*");

    const Reply refused = daemon.get("/api/v1/agents", no_token);
    EXPECT_EQ(refused.status, 401);
    // Without this header on the 401 as well, a script on another origin would see only a network
    // error and not the status.
    EXPECT_EQ(refused.header("access-control-allow-origin"), "*");

    EXPECT_EQ(daemon.put("/api/v1/config").header("allow"), "GET,HEAD,PATCH,POST");
    EXPECT_EQ(daemon.patch("/api/v1/projects/current").status, 405);
    // With a valid token, a trailing slash makes another path, which is unknown. Without one, an
    // unknown path gives 401 and not 404, so a stranger does not learn which routes exist.
    EXPECT_EQ(daemon.get("/api/v1/agents/").status, 404);
    EXPECT_EQ(daemon.get("/nowhere", no_token).status, 401);
}

// Read otherwise than the client meant, these would reach a route that it never named, or store a body that
// it never sent.
TEST(ApiRouter, RefusesATargetOrABodyThatItCannotReadAsTheClientMeantIt) {
    const Daemon daemon;
    const Headers owner{{"authorization", "Bearer " + daemon.token()}, {"content-type", "application/json"}};
    const auto status_of = [&](const std::string& request) {
        return run(raw_exchange(daemon.port(), request)).status;
    };
    // The target has no leading slash and carries a URL in its query. A parser that merely looked
    // for "://" would take the path from there and answer with the configuration. The next line is
    // the genuine absolute form, which is accepted.
    EXPECT_EQ(status_of(request_bytes("GET x?u=http://e/api/v1/config", owner)), 400);
    EXPECT_EQ(status_of(request_bytes("GET http://e/api/v1/config", owner)), 200);
    Headers two_hosts = owner;
    two_hosts.add("host", "localhost");
    // Two Host headers that disagree leave it open which name counts, so the request is refused
    // even though its token is valid.
    two_hosts.add("host", "rebind.example");
    EXPECT_EQ(status_of(request_bytes("GET /api/v1/config", two_hosts)), 400);

    const std::string memory = to_text(Json{{"content", "nota"}});
    // A single chunk and the closing empty one. The size is written in hexadecimal, so a body of
    // 18 bytes is announced as 12.
    const std::string chunks = fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", memory.size(), memory);
    // The refused coding goes first because both share one store: after the 501 it must hold no
    // memory, after the 200 exactly one. In the other order the count of 0 could not hold.
    for (const auto& [codings, status] : {std::pair("gzip, chunked", 501), {"chunked", 200}}) {
        Headers coded = owner;
        coded.add("transfer-encoding", codings);
        EXPECT_EQ(status_of(request_bytes("POST /api/v1/memory", coded) + chunks), status) << codings;
        EXPECT_EQ(daemon.get("/api/v1/memory").json["memories"].size(), status == 200 ? 1 : 0) << codings;
    }
}

// Three starts, each with one more folder in place: none gives 404, the built panel is used while
// ORVA_UI_DIR names a missing folder, and the chosen folder wins once it exists.
TEST(ApiRouter, ServesTheFirstUiFolderThatItFindsToAnyone) {
    Daemon daemon;
    EXPECT_TRUE(daemon.wait_for_output("UI no encontrada"));
    EXPECT_EQ(daemon.get("/ui/").status, 404);

    write_page(Path("panel-orva") / "dist", "built");
    daemon.options().environment["ORVA_UI_DIR"] = "chosen";
    daemon.restart();
    EXPECT_TRUE(daemon.wait_for_output("ORVA_UI_DIR=chosen no es un directorio"));
    // No file has this path. The index page is served for it, so a view's address can be opened
    // directly.
    EXPECT_EQ(daemon.get("/ui/some/view", no_token).body, "built");

    write_page("chosen", "chosen");
    daemon.restart();
    EXPECT_EQ(daemon.get("/ui", no_token).body, "chosen");
}

// The owner works with the token in these pages, so no other site may frame them and watch.
TEST(ApiRouter, NoOtherSiteFramesAPageOfTheUi) {
    write_page("chosen", "chosen");
    must(write_file(Path("chosen") / "app.js", "let x;"));
    const Daemon daemon({.environment = {{"ORVA_UI_DIR", "chosen"}}});
    // Covers the index under several addresses, a plain file, and a path without a file, since the
    // headers must not depend on how the page was found.
    for (const auto* page : {"/ui", "/ui/", "/ui/index.html", "/ui/app.js", "/ui/some/view"}) {
        const Reply reply = daemon.get(page, no_token);
        EXPECT_EQ(reply.status, 200) << page;
        EXPECT_EQ(reply.header("content-security-policy"), "frame-ancestors 'self'") << page;
        EXPECT_EQ(reply.header("x-frame-options"), "SAMEORIGIN") << page;
    }
}

// A site can point its name at this machine and have the owner's browser open its page there. That page may
// read the daemon's own pages, which hold no secret, and the health; every other route refuses it.
TEST(ApiRouter, APageUnderAnotherNameReadsTheDaemonsOwnPagesAndTheHealthAlone) {
    write_page("chosen", "chosen");
    must(write_file(Path("chosen") / "app.js", "let x;"));
    const Daemon daemon({.environment = {{"ORVA_UI_DIR", "chosen"}}});
    // True only for a 403 that carries the FOREIGN_ORIGIN error. A 401 or 404 counts as not
    // refused, so the open list shows that the host name was let through, not that each page
    // exists.
    const auto refused = [&](std::string_view target, const Token& token, Method method = Method::Get) {
        ClientRequest request = daemon.request(method, target, {}, token);
        request.headers.add("host", fmt::format("rebind.example:{}", daemon.port()));
        // The first answer is the one to judge; a followed redirect would replace its status with
        // that of another request.
        request.follow_redirects = false;
        const Reply reply = daemon.send(std::move(request));
        EXPECT_LT(reply.status, 500) << target;
        return reply.status == 403 && reply.json.is_object() &&
               reply.json.value("error", "") == "FOREIGN_ORIGIN";
    };
    const char* const open[] = {"/api/v1/health",
                                "/global/health",
                                "/ui",
                                "/ui/",
                                "/ui/app.js",
                                "/ui/some/view",
                                "/api-doc",
                                "/api-doc/",
                                "/api-doc/index.html",
                                "/api-doc/openapi.json",
                                "/api-doc/swagger-ui-bundle.js",
                                "/api-doc/swagger-ui.css"};
    // "/uix" and "/api-docs" merely begin like open paths, so a plain prefix comparison would let
    // them through. Unknown routes are listed as well, since they must get the same refusal as
    // real ones.
    const char* const closed[] = {"/",
                                  "/uix",
                                  "/api-docs",
                                  "/api/v1/auth/status",
                                  "/api/v1/sessions",
                                  "/api/v1/skills",
                                  "/api/v1/nowhere",
                                  "/api/v1/cluster/status",
                                  "/api/v1/cluster/join/status/x",
                                  "/api/v1/cluster/nowhere"};
    // The host name is judged before the token: with none or a made-up one, the closed routes
    // answer 403 and not the 401 that a missing token gets under the daemon's own name.
    for (const Token& token : {no_token, Token("made-up")}) {
        for (const char* target : open) EXPECT_FALSE(refused(target, token)) << target << " " << *token;
        for (const char* target : closed) EXPECT_TRUE(refused(target, token)) << target << " " << *token;
    }
    // A preflight holds nothing, and is answered alike on every path.
    for (const char* target : {"/api/v1/sessions", "/api/v1/cluster/sessions", "/nowhere"})
        EXPECT_FALSE(refused(target, no_token, Method::Options)) << target;
}

}  // namespace
}  // namespace orva::test
