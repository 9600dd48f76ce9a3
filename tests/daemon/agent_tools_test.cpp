// The tools that work on sessions, as a model calls them.

#include <set>

#include "core/free_model.h"
#include "platform/environment.h"
#include "tests/daemon/cluster_fixture.h"
#include "tests/daemon/session_fixture.h"

namespace orva::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::StartsWith;

class AgentTools : public SessionsApi {
protected:
    std::string tools_offered(std::size_t request) const {
        std::vector<std::string> names;
        const auto requests = model.requests();
        for (const Json& tool : array_member(requests.at(request).body, "tools"))
            names.push_back(tool["function"]["name"]);
        return join(names, " ");
    }
};

TEST_F(AgentTools, AllAreOfferedInTheirOrder) {
    EXPECT_EQ(result_of("question", {{"question", "¿Sí?"}}),
              "Question sent to user. Waiting for response...");
    EXPECT_EQ(
        tools_offered(0),
        "bash read write grep glob web_search fetch_url code_search code_rag verify search_symbol "
        "trace_imports propose memory compact_session analyze_insights save_to_memory edit question apply_patch "
        "todowrite skill browser delegate");
}

// As a Windows machine without Git for Windows does: no shell is found anywhere.
TEST_F(AgentTools, BashWithoutAShellSaysWhatIsMissing) {
    for (const char* git : {R"(C:\Program Files\Git)", R"(C:\Program Files (x86)\Git)"}) {
        if (path_exists(git)) GTEST_SKIP() << "Git for Windows is installed in " << git;
    }
    must(create_folders("no-programs"));
    daemon.options().environment["PATH"] = to_utf8(must(current_folder()) / "no-programs");
    daemon.restart();
    EXPECT_THAT(
        result_of("bash", {{"command", "echo hola"}}),
        AllOf(StartsWith("Failed to execute command: there is no POSIX shell, sh, which Git for Windows "),
              HasSubstr("(os error 2)")));
}

TEST_F(AgentTools, TodosOutliveARestartAndInsightsCountTheStoredSessions) {
    const Json todos = Json::array({{{"content", "uno"}, {"status", "pending"}}});
    result_of("todowrite", {{"session_id", id}, {"todos", todos}});
    daemon.restart();
    EXPECT_EQ(daemon.get(route("/todo")).json[0]["content"], "uno");
    EXPECT_THAT(result_of("analyze_insights", {{"focus", "agents"}}),
                StartsWith("Sesiones por agente (1 sesiones totales):"));
}

TEST_F(AgentTools, ACallIsKeptAsDeepAsAnotherBodyCanReadItsSession) {
    const std::pair<int, bool> depths[] = {{121, true}, {122, false}};
    for (const auto& [depth, kept] : depths) {
        Json arguments = "hondo";
        for (int level = 0; level < depth; ++level) arguments = Json::array({arguments});
        model.script({calls("read", arguments), says("Hecho")});
        prompt();

        const Reply wire = daemon.get(cluster_sessions_path);
        const auto sessions = read_record<SyncItems>(wire.body);
        ASSERT_TRUE(sessions) << depth << ": " << sessions.error();
        const Message& call = sessions->at(0).messages.at(sessions->at(0).messages.size() - 3);
        EXPECT_EQ(call.tool_calls.value().at(0).arguments == arguments, kept) << depth;
        EXPECT_EQ(push(daemon, *sessions)["applied"], 0) << depth;
    }
}

TEST_F(AgentTools, ACompactionSurvivesTheSaveOfTheTurnThatMadeIt) {
    for (int turn = 0; turn < 7; ++turn) {
        model.script({says(fmt::format("respuesta {}", turn))});
        prompt();
    }
    // The turn's own prompt is in the history by then, and is among the ten that are kept.
    EXPECT_THAT(result_of("compact_session", {{"session_id", id}}), HasSubstr("Compacted 6 message(s)"));
    const Json live = messages();
    EXPECT_EQ(live.size(), 1u + 10 + 3);
    EXPECT_THAT(to_text(live[0]), HasSubstr("RESUMEN HEURÍSTICO"));
    daemon.restart();
    EXPECT_EQ(messages(), live);

    model.script({says("Sigo")});
    prompt();
    EXPECT_THAT(to_text(model.requests().back().body["messages"][0]), testing::Not(HasSubstr("RESUMEN")))
        << "the session gets its system prompt back";
}

TEST_F(AgentTools, ACompactionKeepsEachResultWithItsCall) {
    ModelReply many_calls;
    for (int call = 1; call <= 12; ++call)
        many_calls.call("bash", {{"command", fmt::format("echo {}", call)}});
    model.script({many_calls, says("Hecho")});
    prompt();
    EXPECT_THAT(result_of("compact_session", {{"session_id", id}}),
                HasSubstr("Compacted 2 message(s) into a heuristic summary. Kept last 15 message(s)."));

    const Json stored = messages();
    std::set<std::string> answerable;
    std::size_t results = 0;
    for (const Json& message : stored) {
        if (message["role"] != "tool") answerable.clear();
        for (const Json& call : array_member(message, "tool_calls")) answerable.insert(call["id"]);
        if (message["role"] != "tool") continue;
        ++results;
        EXPECT_TRUE(answerable.contains(message["tool_call_id"])) << "a result without its call";
    }
    EXPECT_EQ(results, 12u + 1);

    model.script({says("Sigo")});
    prompt();
    const Json sent = model.requests().back().body["messages"];
    EXPECT_EQ(std::ranges::count(sent, Json("tool"), [](const Json& message) { return message["role"]; }),
              static_cast<std::ptrdiff_t>(results))
        << "every stored result is sent";
}

TEST_F(AgentTools, AUsersAgentAndItsSubAgentsLeaveTheTodosAndTheHistoryOfOthersAlone) {
    for (int turn = 0; turn < 5; ++turn) {
        model.script({says(fmt::format("respuesta {}", turn))});
        prompt();
    }
    result_of("todowrite", {{"session_id", id}, {"todos", Json::array({{{"content", "del dueño"}}})}});
    const Json history = messages();
    const std::string fingerprint =
        daemon.post("/api/v1/auth/users", {{"nickname", "Ana"}}).json["user"]["fingerprint"];
    const std::string ana =
        daemon.post("/api/v1/auth/users/activate", {{"fingerprint", fingerprint}}, no_token).json["token"];

    model.script({calls("todowrite", {{"session_id", id}, {"todos", Json::array()}}),
                  calls("compact_session", {{"session_id", id}}), says("Hecho")});
    const std::string hers = daemon.create_session(Json::object(), ana);
    daemon.post_events(fmt::format("{}/{}/prompt", sessions, hers), {{"prompt", "hola"}}, ana).rest();
    EXPECT_EQ(last_sent(), "Session has 0 messages — below the compaction threshold (10). Nothing to do.");
    EXPECT_EQ(daemon.get(route("/todo")).json[0]["content"], "del dueño");
    EXPECT_EQ(messages(), history);

    model.script({calls("delegate", {{"task", "limpia"}}),
                  calls("todowrite", {{"session_id", id}, {"todos", Json::array()}}), says("Listo"),
                  says("Hecho")});
    daemon.post_events(fmt::format("{}/{}/prompt", sessions, hers), {{"prompt", "delega"}}, ana).rest();
    EXPECT_EQ(last_sent(), "REPORTE DEL SUB-AGENTE:\nListo");
    EXPECT_EQ(daemon.get(route("/todo")).json[0]["content"], "del dueño")
        << "a sub-agent works for its caller";
}

TEST_F(AgentTools, ASubAgentReportsBackAndCannotGetRoundItsCallersPolicy) {
    const Json permissions{{"write", "deny"}, {"bash", "ask"}};
    daemon.post("/api/v1/agents/careful", {{"id", "careful"},
                                           {"name", "C"},
                                           {"allowedTools", Json::array({"*"})},
                                           {"toolPermissions", permissions}});
    id = daemon.create_session({{"agent_id", "careful"}});
    model.script({calls("delegate", {{"task", "escribe"}}),
                  calls("write", {{"file_path", "a.txt"}, {"content", "x"}}), says("No pude"),
                  says("Hecho")});
    prompt();

    EXPECT_THAT(tools_offered(1), StartsWith("read grep glob web_search"));
    EXPECT_THAT(to_text(model.requests().at(2).body["messages"].back()),
                HasSubstr("Tool 'write' execution denied by agent policy"));
    EXPECT_FALSE(path_exists("a.txt"));
    EXPECT_EQ(last_sent(), "REPORTE DEL SUB-AGENTE:\nNo pude");
}

// The default provider stands for the public service here: a session on one of the owner's own keeps the
// work of its sub-agents there, unless the call names another.
TEST_F(AgentTools, ASubAgentWorksWithItsCallersProviderUnlessTheCallNamesOne) {
    ModelServer local;
    daemon.use_model(local, "local");
    id = daemon.create_session({{"provider", "local"}, {"model", "mi-modelo"}});
    const auto subagent_request = [](const ModelServer& server, std::size_t request) {
        const Json body = server.requests().at(request).body;
        return fmt::format("{}: {}", body["model"].get<std::string>(),
                           body["messages"].back()["content"].get<std::string>());
    };

    local.script({calls("delegate", {{"task", "mira"}}), says("Listo"), says("Hecho")});
    prompt();
    EXPECT_EQ(subagent_request(local, 1), "mi-modelo: mira");
    EXPECT_EQ(subagent_request(local, 2), "mi-modelo: REPORTE DEL SUB-AGENTE:\nListo");

    local.script({calls("delegate", {{"task", "mira"}, {"model", "otro"}}), says("Listo"), says("Hecho")});
    prompt();
    EXPECT_EQ(subagent_request(local, 4), "otro: mira") << "a model alone goes to the caller's provider";
    EXPECT_EQ(model.request_count(), 0u);

    local.script({calls("delegate", {{"task", "mira"}, {"provider", "opencode"}}), says("Hecho")});
    model.script({says("Listo")});
    prompt();
    EXPECT_EQ(subagent_request(model, 0), fmt::format("{}: mira", free_model));
    EXPECT_EQ(subagent_request(local, 7), "mi-modelo: REPORTE DEL SUB-AGENTE:\nListo");
}

// Each daemon on a home keeps a copy of the code index in memory, and neither may lose what the other
// indexed: the second here read the index while it was still empty.
TEST_F(AgentTools, TheCodeIndexHoldsWhatEachDaemonOnTheHomeIndexed) {
    const Path here = must(current_folder());
    must(create_folders(here / "net"));
    must(create_folders(here / "disk"));
    must(write_file(here / "net/socket.txt", "Open the socket and listen."));
    must(write_file(here / "disk/flush.txt", "Flush the file to the disk."));
    Daemon other({.port = 7780});
    other.use_model(model);
    const std::string other_id = other.create_session();
    const auto other_result_of = [&](const Json& arguments) {
        model.script({calls("code_rag", arguments), says("Hecho")});
        other.post_events(fmt::format("{}/{}/prompt", sessions, other_id), {{"prompt", "Hola"}}).rest();
        return last_sent().get<std::string>();
    };
    const auto index = [](const Path& path) { return Json{{"action", "index"}, {"path", to_utf8(path)}}; };
    const auto search = [](std::string_view query) { return Json{{"action", "search"}, {"query", query}}; };

    EXPECT_THAT(other_result_of(search("socket")), HasSubstr("is empty"));
    EXPECT_THAT(result_of("code_rag", index(here / "net")), HasSubstr("the index now holds 1"));
    EXPECT_THAT(other_result_of(index(here / "disk")), HasSubstr("the index now holds 2"));

    EXPECT_THAT(result_of("code_rag", search("flush disk")), HasSubstr("disk/flush.txt"));
    EXPECT_THAT(other_result_of(search("socket listen")), HasSubstr("net/socket.txt"));
}

}  // namespace
}  // namespace orva::test
