#include <gmock/gmock.h>

#include "platform/environment.h"
#include "tests/daemon/orvad_command.h"

namespace orva {
namespace {

using test::must;
using test::run_orvad;
using testing::HasSubstr;
using testing::Not;

std::string prompt(const test::Daemon& daemon, const std::string& text, const test::Token& token = {}) {
    const std::string session = daemon.create_session(Json::object(), token);
    daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", text}}, token).rest();
    return session;
}

TEST(MemoryRoutes, AGuestHasOnlyItsOwnAndTheOwnerAllAlsoAfterARestart) {
    test::Daemon daemon;
    const test::Token guest = "anybody";
    Json owners =
        daemon.post("/api/v1/memory", {{"content", " clave "}, {"kind", "CODE"}, {"metadata", {{"a", "1"}}}})
            .json["memory"];
    const Json guests = daemon.post("/api/v1/memory", {{"content", "nota"}}, guest).json["memory"];
    EXPECT_EQ(owners["content"], "clave");
    EXPECT_EQ(owners["kind"], "code");
    EXPECT_EQ(daemon.post("/api/v1/memory", {{"content", "\n"}}).status, 400);
    EXPECT_THAT(daemon.post("/api/v1/memory", {{"content", "a"}, {"kind", " code"}}).body,
                HasSubstr("kind inválido: ' code'"));

    daemon.restart();
    EXPECT_THAT(daemon.get("/api/v1/memory").json["memories"], testing::UnorderedElementsAre(owners, guests));
    EXPECT_EQ(daemon.get("/api/v1/memory", guest).json["memories"], Json::array({guests}));

    const std::string address = "/api/v1/memory/" + owners["id"].get<std::string>();
    EXPECT_EQ(daemon.del(address, guest).status, 404);
    EXPECT_EQ(daemon.del(address).status, 200);
    EXPECT_EQ(daemon.del(address).status, 404);
}

// A backup moved to a new home gives back each memory as the API showed it, milliseconds and all, and a
// second backup says the same; a file of an older store, which counts seconds, is read as seconds.
TEST(MemoryRoutes, ABackupRestoresTheTimesThatItHolds) {
    must(write_file("old.json", R"([{"id": "antigua", "content": "vieja", "timestamp": 1700000000}])"));
    ASSERT_EQ(run_orvad({"memory", "import", "old.json"}).status.code, 0);
    test::Daemon daemon;
    daemon.post("/api/v1/memory", {{"content", "le gusta el mate"}, {"metadata", {{"title", "mate"}}}});
    const Json shown = daemon.get("/api/v1/memory").json["memories"];
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]["timestamp"], 1700000000);
    ASSERT_EQ(run_orvad({"memory", "export", "backup.json"}).status.code, 0);
    daemon.kill();

    const std::string home = to_utf8(must(current_folder()) / "nueva");
    const std::map<std::string, std::string> new_home = {{"HOME", home}, {"USERPROFILE", home}};
    must(create_folders(home));
    ASSERT_EQ(run_orvad({"memory", "import", "backup.json"}, new_home).status.code, 0);
    ASSERT_EQ(run_orvad({"memory", "export", "again.json"}, new_home).status.code, 0);
    EXPECT_EQ(must(read_file("again.json")), must(read_file("backup.json")));
    EXPECT_THAT(must(read_file("backup.json")), HasSubstr("\"timestamp\": 1700000000000"));

    const test::Daemon restored({.profile = to_path(home)});
    const Json restored_memories = restored.get("/api/v1/memory").json["memories"];
    ASSERT_EQ(restored_memories.size(), 2u);
    EXPECT_EQ(restored_memories[1], shown[1]);
    EXPECT_EQ(restored_memories[0]["timestamp"], 1700000000000);
}

// A backup imported into its own home gives each memory what the file holds of it, and leaves the rest of
// its stored metadata as it was.
TEST(MemoryRoutes, ARestoreIntoItsOwnHomeKeepsWhatTheBackupDoesNotHold) {
    const test::Daemon daemon;
    const Json metadata = {{"origen", "manual"}, {"proyecto", "x"}, {"tags", "a"}, {"title", "viejo"}};
    daemon.post("/api/v1/memory", {{"content", "nota"}, {"metadata", metadata}});
    ASSERT_EQ(run_orvad({"memory", "export", "backup.json"}).status.code, 0);
    Json backup = must(parse_json(must(read_file("backup.json"))));
    backup[0]["title"] = "nuevo";
    backup[0]["tags"] = "";
    must(write_file("backup.json", to_pretty_text(backup)));

    ASSERT_EQ(run_orvad({"memory", "import", "backup.json"}).status.code, 0);
    EXPECT_EQ(daemon.get("/api/v1/memory").json["memories"][0]["metadata"],
              (Json{{"origen", "manual"}, {"proyecto", "x"}, {"title", "nuevo"}}));
}

TEST(MemoryRoutes, WhatTheAgentRemembersReachesALaterSessionsPrompt) {
    const test::ModelServer model{
        test::calls("memory", {{"command", "remember"}, {"content", "mi gato se llama Fénix"}}),
        test::says("Hecho"), test::says("Fénix")};
    test::Daemon daemon;
    daemon.use_model(model);
    const std::string session = daemon.create_session();
    daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "recuérdalo"}}).rest();

    daemon.restart();
    prompt(daemon, "cómo se llama mi gato");
    EXPECT_THAT(to_text(model.requests().at(2).body["messages"][0]), HasSubstr("mi gato se llama Fénix"));
}

// What the agent saves starts with the highest score, and still comes after a memory that matches what is
// asked, in the agent's recall and in the prompt alike.
TEST(MemoryRoutes, WhatMatchesComesFirstWhateverTheScores) {
    const std::string question = "March 3rd owned by Ana";
    const test::ModelServer model{
        test::calls("memory", {{"command", "remember"}, {"content", "hola mundo ñandú"}}),
        test::says("Hecho"), test::calls("memory", {{"command", "recall"}, {"query", question}}),
        test::says("Hecho"), test::says("Ana")};
    test::Daemon daemon;
    daemon.use_model(model);
    daemon.post(
        "/api/v1/memory",
        {{"content", "Note: the quarterly kubernetes migration deadline is March 3rd, owned by Ana"}});
    prompt(daemon, "recuérdalo");
    prompt(daemon, "búscalo");
    prompt(daemon, question);

    const auto order = [](std::string_view text) -> std::string {
        const auto match = text.find("kubernetes");
        const auto other = text.find("hola mundo");
        return match == text.npos || other == text.npos ? "incomplete"
               : match < other                          ? "match first"
                                                        : "other first";
    };
    const std::string recalled = model.requests().at(3).body["messages"].back()["content"];
    EXPECT_EQ(order(recalled), "match first") << recalled;
    EXPECT_THAT(recalled, Not(HasSubstr("Score: 1.00")));
    const std::string system = model.requests().at(4).body["messages"][0]["content"];
    const auto saved = system.find("RECUERDOS GUARDADOS");
    ASSERT_NE(saved, system.npos) << system;
    EXPECT_EQ(order(std::string_view(system).substr(saved)), "match first") << system;
}

TEST(SkillRoutes, ShowWhatATurnTaughtWhileProactivityIsOn) {
    const test::ModelServer model{test::says("Hola"), test::says("Hola")};
    test::Daemon daemon;
    daemon.use_model(model);
    daemon.post("/api/v1/proactivity", {{"enabled", false}});
    prompt(daemon, "hola");
    daemon.post("/api/v1/proactivity", {{"enabled", true}});
    EXPECT_THAT(daemon.output(), Not(HasSubstr("[learning]")));

    const std::string reviewed = prompt(daemon, "fix it");
    ASSERT_TRUE(daemon.wait_for_output("[learning] Saved 1 skills"));
    Json listed = daemon.get("/api/v1/skills").json;
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["source"], reviewed);
    EXPECT_EQ(listed[0]["installed"], false);
    EXPECT_EQ(daemon.get("/api/v1/skills/bug_fix_workflow").json["confidence"], 0.5);

    EXPECT_EQ(daemon.del("/api/v1/skills/bug_fix_workflow", "anybody").status, 403);
    EXPECT_EQ(daemon.del("/api/v1/skills/..%2Ftoken").json["error"]["code"], "INVALID_NAME");
    EXPECT_EQ(daemon.del("/api/v1/skills/bug_fix_workflow").json["status"], "removed");

    const std::pair<Json, std::string_view> installs[] = {
        {Json::array({1}), "MISSING_URL"},
        {{{"url", model.base_url()}}, "INVALID_URL"},
        {{{"url", "https://127.0.0.1:4/"}}, "DOWNLOAD_FAILED"}};
    for (const auto& [body, code] : installs)
        EXPECT_EQ(daemon.post("/api/v1/skills/install", body).json["error"]["code"], code);
    EXPECT_EQ(daemon.get("/api/v1/skills").json, Json::array());
}

}  // namespace
}  // namespace orva
