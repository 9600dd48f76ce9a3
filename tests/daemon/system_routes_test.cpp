#include "platform/environment.h"
#include "support/text.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva::test {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::UnorderedElementsAreArray;

void create_file(const Path& path) {
    must(create_folders(path.parent_path()));
    must(write_file(path, ""));
}

TEST(AgentRoutes, SavePreviewAndDelete) {
    const Daemon daemon;
    const std::string path = "/api/v1/agents/a%2Fb";
    const Json agent{{"id", "other"},
                     {"systemPrompt", "Eres útil."},
                     {"contextInjection", {{"enabled", true}, {"includeWorkspaces", true}}}};
    daemon.post(path, Json::array({1}));
    EXPECT_EQ(daemon.post(path, agent).body, R"({"id":"a/b","status":"ok"})");
    EXPECT_EQ(daemon.post(path).json["error"]["code"], "INVALID_JSON");
    EXPECT_EQ(daemon.get(path).json, agent);
    EXPECT_THAT(daemon.get("/api/v1/agents").json, Contains(agent));

    daemon.post("/api/v1/workspaces", {{"name", "taller"}, {"path", "elsewhere"}});
    const Json preview = daemon.post(path + "/preview-prompt").json;
    const std::string prompt = preview["prompt"];
    EXPECT_THAT(prompt, testing::AllOf(HasSubstr("Eres útil."), HasSubstr("taller")));
    EXPECT_EQ(preview["length"], prompt.size());
    EXPECT_EQ(preview["lines"], lines(prompt).size());

    EXPECT_EQ(daemon.del(path).json["status"], "deleted");
    for (const Reply& gone : {daemon.get(path), daemon.del(path), daemon.post(path + "/preview-prompt")}) {
        EXPECT_EQ(gone.status, 404);
        EXPECT_EQ(gone.body, R"({"error":{"code":"AGENT_NOT_FOUND","message":"Agent 'a/b' not found"}})");
    }
}

TEST(WorkspaceRoutes, OpenAFolderOnceAndShowItAsTheProject) {
    const Daemon daemon;
    const Json first = daemon.get("/api/v1/workspaces").json.at(0);
    EXPECT_EQ(daemon.post("/api/v1/workspaces", Json::array()).json, first);
    EXPECT_EQ(daemon.get("/api/v1/projects/current").json["worktree"], first["root"]);

    daemon.del("/api/v1/workspaces/" + first["id"].get<std::string>());
    EXPECT_EQ(daemon.get("/api/v1/projects/current").body,
              R"({"id":"","sandboxes":[],"time":{"created":0,"updated":0},"worktree":""})");

    const Json opened = daemon.post("/api/v1/workspaces", {{"path", "missing"}}).json;
    EXPECT_EQ(opened["root"], to_utf8(must(current_folder()) / "missing"));
    EXPECT_EQ(daemon.get("/api/v1/workspaces/default").json, opened);
    EXPECT_EQ(daemon.get("/api/v1/workspaces/Default").json["error"]["code"], "WORKSPACE_NOT_FOUND");
    EXPECT_EQ(daemon.del("/api/v1/workspaces/never").body, R"({"status":"closed"})");
}

TEST(FindRoutes, MatchNamesTwoLevelsDeep) {
    for (const char* name : {"t/ÁRBOL.md", "t/árboles/un árbol", "t/otro/árbol", "t/otro/hondo/árbol"}) {
        create_file(to_path(name));
    }
    const Daemon daemon;
    const auto find = [&](const std::string& query) { return daemon.get("/api/v1/find/file?" + query); };

    const std::pair<std::string, std::vector<Json>> cases[] = {
        {"directory=t&query=", {"t/ÁRBOL.md", "t/árboles", "t/otro"}},
        {"directory=t&query=%C3%81rbol&type=file",
         {"t/ÁRBOL.md", "t/árboles", "t/árboles/un árbol", "t/otro/árbol"}},
        {"directory=t&query=o&type=directory", {"t/árboles", "t/otro", "t/otro/hondo"}},
        {"query=otro", {"./t/otro"}},
        {"directory=t&query=boles&limit=0", {}},
        {"directory=missing", {}},
    };
    for (const auto& [query, paths] : cases) {
        EXPECT_THAT(find(query).json.get<std::vector<Json>>(), UnorderedElementsAreArray(paths)) << query;
    }
    EXPECT_EQ(find("directory=t&query=rbol&limit=2").json.size(), 2);
    EXPECT_EQ(find("limit=-1").status, 400);
}

TEST(SystemRoutes, DescribeTheToolsTheShellsAndTheProfile) {
    for (const char* shell : {"bash", "pwsh"}) create_file("shells" / executable_name(shell));
    const Daemon daemon({.environment = {{"PATH", "shells"}, {"ORVA_DATA_DIR", "moved"}}});

    EXPECT_EQ(daemon.get("/api/v1/ptys/shells").body, R"(["pwsh","bash"])");
    EXPECT_EQ(daemon.get("/api/v1/path").json["state"], to_generic_utf8(daemon.folder() / "state"));

    const Json commands = daemon.get("/api/v1/commands").json;
    const auto read = std::ranges::find_if(commands, [](const Json& each) { return each["name"] == "read"; });
    ASSERT_NE(read, commands.end());
    EXPECT_EQ((*read)["input_schema"]["type"], "object");
}

TEST(SystemRoutes, ProactivityStartsOnAndOnlyTrueKeepsItSo) {
    const Daemon daemon;
    const std::string path = "/api/v1/proactivity";
    EXPECT_EQ(daemon.get(path).json["enabled"], true);
    EXPECT_EQ(daemon.post(path, {{"enabled", "true"}}).body, R"({"proactive":false,"status":"ok"})");
    EXPECT_EQ(daemon.get(path).json["enabled"], false);
    EXPECT_EQ(daemon.post(path, {{"enabled", true}}).json["proactive"], true);
}

TEST(QuestionRoutes, AnnounceTheAnswerOnTheGlobalStream) {
    const Daemon daemon;
    daemon.post("/api/v1/questions/early/reply");
    EventReader events = daemon.get_events();

    EXPECT_EQ(daemon.post("/api/v1/questions/q1/reply", Json::array({1})).json["status"], "answered");
    EXPECT_EQ(daemon.post("/api/v1/questions/q2/reject").json["status"], "rejected");
    EXPECT_EQ(must(events.next()).data,
              R"({"directory":"global","payload":{"properties":{"answer":"[1]","question_id":"q1",)"
              R"("rejected":false},"type":"question.answered"}})");
    EXPECT_EQ(must(events.next()).json["payload"]["properties"]["rejected"], true);
}

}  // namespace
}  // namespace orva::test
