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
    EXPECT_EQ(decide("call_2", true).status, 404);
    EXPECT_EQ(decide("call_1", true).json["status"], "approved");
    run.rest();

    EXPECT_TRUE(is_file("approved.txt"));
    EXPECT_FALSE(path_exists("denied.txt"));
    EXPECT_THAT(to_text(model.requests().at(1).body["messages"].back()),
                HasSubstr("Tool 'write' rejected by user"));
}

// Whether the call was made up, already decided, or ended with its run: nothing is added to the history.
TEST(PermissionRoutes, ADecisionThatNoCallAwaitsIsRefused) {
    ModelServer model{calls("write", {{"file_path", "a.txt"}, {"content", "x"}}), says("Hecho")};
    Daemon daemon;
    daemon.use_model(model);
    daemon.post("/api/v1/agents/careful", {{"toolPermissions", {{"write", "ask"}}}});
    const std::string session = daemon.create_session({{"agent_id", "careful"}});
    const auto decide = [&](const Json& decision) {
        Json body = decision;
        body["session_id"] = session;
        const Reply reply = daemon.post(reply_path, body);
        return fmt::format("{} {}", reply.status, to_text(reply.json.value("error", Json())));
    };
    const std::string refused =
        R"(404 {"code":"PERMISSION_NOT_FOUND","message":"No tool call awaits this decision"})";

    EventReader run = daemon.post_events("/api/v1/sessions/" + session + "/prompt", {{"prompt", "escribe"}});
    run.next_containing("tool.confirm");
    EXPECT_EQ(decide({{"approved", true}, {"tool_id", "made_up"}}), refused);
    EXPECT_EQ(decide({{"approved", true}, {"tool_id", "call_1"}}), "200 null");
    run.rest();
    const auto history_size = [&] {
        return daemon.get("/api/v1/sessions/" + session + "/messages").json.size();
    };
    const std::size_t finished = history_size();

    for (const Json& late : {Json{{"approved", true}, {"tool_id", "call_1"}}, Json{{"approved", false}},
                             Json{{"approved", true}, {"tool_id", "made_up"}}}) {
        EXPECT_EQ(decide(late), refused) << late;
    }
    daemon.restart();
    EXPECT_EQ(history_size(), finished);
    EXPECT_TRUE(is_file("a.txt"));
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
