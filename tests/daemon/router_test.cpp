#include "platform/path.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"
#include "tests/support/raw_client.h"

namespace orva::test {
namespace {

void write_page(const Path& folder, std::string_view text) {
    must(create_folders(folder));
    must(write_file(folder / "index.html", text));
}

TEST(ApiRouter, AnswersPreflightsAndPutsCorsOnRefusals) {
    const Daemon daemon;
    EXPECT_EQ(daemon.get("/global/health", no_token).body, R"({"healthy":true,"version":"0.1.0"})");

    const Reply preflight = daemon.send(daemon.request(Method::Options, "/api/v1/agents", {}, no_token));
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "*");

    const Reply refused = daemon.get("/api/v1/agents", no_token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.header("access-control-allow-origin"), "*");

    EXPECT_EQ(daemon.put("/api/v1/config").header("allow"), "GET,HEAD,PATCH,POST");
    EXPECT_EQ(daemon.patch("/api/v1/projects/current").status, 405);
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
    EXPECT_EQ(status_of(request_bytes("GET x?u=http://e/api/v1/config", owner)), 400);
    EXPECT_EQ(status_of(request_bytes("GET http://e/api/v1/config", owner)), 200);
    Headers two_hosts = owner;
    two_hosts.add("host", "localhost");
    two_hosts.add("host", "rebind.example");
    EXPECT_EQ(status_of(request_bytes("GET /api/v1/config", two_hosts)), 400);

    const std::string memory = to_text(Json{{"content", "nota"}});
    const std::string chunks = fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", memory.size(), memory);
    for (const auto& [codings, status] : {std::pair("gzip, chunked", 501), {"chunked", 200}}) {
        Headers coded = owner;
        coded.add("transfer-encoding", codings);
        EXPECT_EQ(status_of(request_bytes("POST /api/v1/memory", coded) + chunks), status) << codings;
        EXPECT_EQ(daemon.get("/api/v1/memory").json["memories"].size(), status == 200 ? 1 : 0) << codings;
    }
}

TEST(ApiRouter, ServesTheFirstUiFolderThatItFindsToAnyone) {
    Daemon daemon;
    EXPECT_TRUE(daemon.wait_for_output("UI no encontrada"));
    EXPECT_EQ(daemon.get("/ui/").status, 404);

    write_page(Path("panel-orva") / "dist", "built");
    daemon.options().environment["ORVA_UI_DIR"] = "chosen";
    daemon.restart();
    EXPECT_TRUE(daemon.wait_for_output("ORVA_UI_DIR=chosen no es un directorio"));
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
    for (const auto* page : {"/ui", "/ui/", "/ui/index.html", "/ui/app.js", "/ui/some/view"}) {
        const Reply reply = daemon.get(page, no_token);
        EXPECT_EQ(reply.status, 200) << page;
        EXPECT_EQ(reply.header("content-security-policy"), "frame-ancestors 'self'") << page;
        EXPECT_EQ(reply.header("x-frame-options"), "SAMEORIGIN") << page;
    }
}

}  // namespace
}  // namespace orva::test
