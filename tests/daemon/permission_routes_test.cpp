#include "tests/support/daemon.h"

namespace orva::test {
namespace {

using testing::HasSubstr;

const std::string reply_path = "/api/v1/permissions/p1/reply";

TEST(PermissionRoutes, EachDecisionReachesTheCallThatItNames) {
    const auto writing = [](const char* name) { return Json{{"file_path", name}, {"content", "x"}}; };
    ModelServer model{calls("write", writing("approved.txt")).call("write", writing("denied.txt")),
                      says("Hecho")};
    Daemon daemon;
    daemon.use_model(model);
    daemon.post("/api/v1/agents/careful", {{"toolPermissions", {{"write", "ask"}}}});
    const std::string session = daemon.create_session({{"agent_id", "careful"}});
    EXPECT_EQ(daemon.get("/api/v1/permissions").json["active_sessions"], 1);

    EventReader run = daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "escribe"}});
    run.next_containing("tool.confirm");
    run.next_containing("tool.confirm");
    const auto decide = [&](const char* call, const Json& approved) {
        return daemon.post(reply_path, {{"approved", approved}, {"tool_id", call}, {"session_id", session}});
    };
    EXPECT_EQ(decide("call_2", "true").body, R"({"permission_id":"p1","status":"denied"})");
    EXPECT_EQ(decide("call_2", true).status, 200);
    EXPECT_EQ(decide("call_1", true).json["status"], "approved");
    run.rest();

    EXPECT_TRUE(is_file("approved.txt"));
    EXPECT_FALSE(path_exists("denied.txt"));
    EXPECT_THAT(to_text(model.requests().at(1).body["messages"].back()),
                HasSubstr("Tool 'write' rejected by user"));
}

TEST(PermissionRoutes, ADecisionThatReachesNoSessionIsNotReportedAsDone) {
    const Daemon daemon;
    const std::pair<Json, int> cases[] = {
        {{{"approved", true}, {"tool_id", "a\"\n"}}, 400},
        {{{"approved", true}, {"session_id", "s"}}, 400},
        {{{"approved", true}, {"tool_id", "t"}, {"session_id", "s"}}, 404},
        {{{"session_id", "s"}}, 404},
        {Json(), 200},
    };
    for (const auto& [body, status] : cases) EXPECT_EQ(daemon.post(reply_path, body).status, status) << body;
    EXPECT_THAT(daemon.output(),
                HasSubstr(R"(Permission GRANTED for p1 (tool=Some("a\"\n"), session=None))"));
}

}  // namespace
}  // namespace orva::test
