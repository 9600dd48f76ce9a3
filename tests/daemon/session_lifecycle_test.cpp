/*
 * Follows sessions from creation to deletion over the daemon's routes: the defaults they start
 * with, the times, titles and models they show, who may see them, and what stays in the store.
 * Several checks compare a view before and after `daemon.restart()`, which shows whether a value
 * was stored or merely held in memory. Some tests read or change the database beside the running
 * daemon, to set up rows and failures. Requests without a token come from the owner, those with
 * `guest` from a guest.
 */
#include "core/timestamp.h"
#include "support/time.h"
#include "tests/daemon/session_fixture.h"

namespace orva::test {
namespace {

using namespace testing;

TEST_F(SessionsApi, CreatesFromLooseBodies) {
    // A blank body and one that is no object both give the defaults. A field of the wrong type is
    // passed over instead of refused: with "model" 7 the "model_id" "m2" counts, while "agent_id"
    // 5 leads to the default agent although "agent" names another.
    const struct {
        std::string body;
        std::string_view agent, model, provider;
    } cases[] = {
        {" \n", "default", "deepseek-v4-flash-free", "opencode"},
        {"[]", "default", "deepseek-v4-flash-free", "opencode"},
        {R"({"agent_id": 5, "agent": "coder", "model": 7, "model_id": "m2"})", "default", "m2", "opencode"},
        {R"({"agentId": "coder", "model": {"id": "m1", "providerID": "p1"}})", "coder", "m1", "p1"},
    };
    for (const auto& each : cases) {
        const Json reply = send_text(Method::Post, sessions, each.body).json;
        id = reply.at("id");
        EXPECT_EQ(reply, (Json{{"agent", each.agent},
                               {"id", id},
                               {"model", {{"id", each.model}, {"providerID", each.provider}}},
                               {"slug", id},
                               {"tag", nullptr},
                               {"time", reply.at("time")},
                               {"title", "Session " + id.substr(0, 8)},
                               {"workspaceID", nullptr}}));
    }
    EXPECT_THAT(failure_of(send_text(Method::Post, sessions, "{")),
                StartsWith("400 INVALID_JSON: invalid JSON"));
}

// In milliseconds, as the store holds them, in every view and after a restart.
TEST_F(SessionsApi, ShowsTheStoredTimesOfASession) {
    const auto stored_times = [&] {
        auto store = must(sqlite::Connection::open(daemon.folder() / "daemon.db"));
        auto rows = must(store.query("SELECT created_at, updated_at FROM sessions WHERE id = ?1", {id}));
        must(rows.step());
        // Column 0 is the creation time, column 1 the last update; each is parsed from ISO 8601
        // text so that it can be compared with the numbers in the replies.
        const auto milliseconds = [&](int column) {
            return must(parse_iso8601_timestamp(must(rows.column<std::string>(column))))
                .time_since_epoch()
                .count();
        };
        return Json{{"created", milliseconds(0)}, {"updated", milliseconds(1)}};
    };
    const auto shown_times = [&] {
        Json listed;
        for (const Json& entry : daemon.get(sessions).json) {
            if (entry["id"] == id) listed = entry["time"];
        }
        // The pair holds the time from the session's own view and the one from the list. If the
        // list lacks the session, the second stays null and the comparison fails.
        return Json{daemon.get(route()).json["time"], listed};
    };

    const std::uint64_t before = unix_milliseconds();
    const Json created = daemon.post(sessions).json;
    const std::uint64_t after = unix_milliseconds();
    id = created.at("id");
    const Json& time = created["time"];
    EXPECT_THAT(time["created"].get<std::uint64_t>(), AllOf(Ge(before), Le(after)));
    EXPECT_EQ(time, stored_times());
    EXPECT_EQ(time["updated"], time["created"]);
    EXPECT_EQ(shown_times(), Json({time, time}));

    model.otherwise(says("Hola"));
    prompt();
    const Json prompted = stored_times();
    EXPECT_EQ(prompted["created"], time["created"]);
    EXPECT_GT(prompted["updated"], time["updated"]);
    EXPECT_EQ(shown_times(), Json({prompted, prompted}));

    daemon.patch(route(), {{"title", "Viaje"}});
    const Json renamed = stored_times();
    EXPECT_GT(renamed["updated"], prompted["updated"]);
    EXPECT_EQ(shown_times(), Json({renamed, renamed}));
    daemon.restart();
    EXPECT_EQ(shown_times(), Json({renamed, renamed}));
}

TEST_F(SessionsApi, AWorkspaceIdIsNeverReadAsAFolder) {
    put_files({{"secret/AGENTS.md", "regla secreta"}});
    daemon.post("/api/v1/agents/a", {{"systemPrompt", "Hola"}});
    daemon.post("/api/v1/workspaces", {{"name", "open"}, {"path", "secret"}});
    model.otherwise(says("Hola"));
    const auto system_prompt_in = [&](std::string_view workspace) {
        // The id has to be set before the command is sent, since `route` builds on it. The command
        // runs a turn, which puts the system prompt at the head of the messages.
        id = daemon.create_session({{"agent", "a"}, {"workspace_id", workspace}});
        daemon.post(route("/command"), {{"command", "hola"}});
        return messages()[0]["content"].get<std::string>();
    };
    EXPECT_THAT(system_prompt_in("open"), HasSubstr("regla secreta"));
    // No workspace is named "secret", but a folder is, and it holds the AGENTS.md. Taken as a
    // path, the id would bring its rule into the prompt.
    EXPECT_THAT(system_prompt_in("secret"), Not(HasSubstr("regla secreta")));
}

TEST_F(SessionsApi, AGuestKeepsToTheFreeProvider) {
    const std::string refusal = "403 PROVIDER_NOT_SHARED: el dispositivo invitado no puede usar el provider "
                                "'openai' — el dueño no comparte proveedores";
    EXPECT_EQ(failure_of(daemon.post(sessions, {{"provider", "openai"}}, guest)), refusal);

    id = daemon.create_session({{"model", "m1"}}, guest);
    EXPECT_EQ(failure_of(daemon.post(route("/config"), {{"provider", "openai"}, {"model", "m2"}}, guest)),
              refusal);
    model.otherwise(says("Hola"));
    prompt();
    // "m1" shows that the refused configuration was dropped as a whole: its "m2" came with the
    // provider that was turned down.
    EXPECT_EQ(model.requests().back().body["model"], "m1");

    EXPECT_EQ(daemon.post(route("/config"), {{"model", "m2"}}, guest).body, R"({"status":"ok"})");
    prompt();
    EXPECT_EQ(model.requests().back().body["model"], "m2");
    EXPECT_EQ(daemon.get(route(), guest).json["model"]["id"], "m2");
}

TEST_F(SessionsApi, AnotherCallersSessionLooksLikeAnUnknownOne) {
    put_files({{"a.txt", "uno"}});
    model.script({calls("edit", {{"file_path", "a.txt"}, {"old_string", "uno"}, {"new_string", "dos"}})
                      .call("todowrite", {{"todos", Json::array({"a"})}, {"session_id", id}}),
                  says("Hecho")});
    prompt();
    ASSERT_EQ(daemon.get(route("/todo")).body, R"(["a"])");
    const auto snapshot = [&] { return Json{daemon.get(sessions).json, messages(), content_of("a.txt")}; };
    const Json before = snapshot();

    using enum Method;
    // The "ID" in an answer stands for the id asked for. The same text has to come back for the
    // owner's real session and for one that does not exist, so the reply does not tell them apart;
    // a delete even reports success, though the snapshot shows that nothing went.
    const struct {
        Method method;
        std::string rest;
        std::string answer;
    } cases[] = {
        {Patch, "", "404 SESSION_NOT_FOUND: Session ID not found"},
        {Delete, "", R"(200 : {"status":"destroyed"})"},
        {Post, "/prompt", "404 SESSION_NOT_FOUND: session not found: ID"},
        {Post, "/prompt-async", "404 SESSION_NOT_FOUND: session not found: ID"},
        {Post, "/command", "404 SESSION_NOT_FOUND: session not found: ID"},
        {Post, "/cancel", "404 SESSION_NOT_FOUND: Session not found"},
        {Post, "/config", "404 SESSION_NOT_FOUND: Session not found"},
        {Post, "/tool-result", "404 SESSION_NOT_FOUND: Session not found"},
        {Post, "/revert", "404 SESSION_NOT_FOUND: Session ID not found"},
        {Post, "/unrevert", "404 SESSION_NOT_FOUND: Session ID not found"},
        {Get, "/messages", "404 SESSION_NOT_FOUND: Session 'ID' not found"},
        {Get, "/diff", "200 : []"},
        {Get, "/todo", "200 : []"},
    };
    // One body carries the fields that the various routes ask for, so that a refusal comes from
    // the session and not from a missing field.
    const Json body = R"({"prompt": "a", "title": "a", "command": "title", "args": "a", "provider": "openai",
                          "tool_call_id": "a", "output": "a"})"_json;
    for (const std::string& target : {id, std::string("unknown")}) {
        for (const auto& [method, rest, answer] : cases) {
            const auto request =
                daemon.request(method, sessions + "/" + target + rest, method == Get ? Json() : body, guest);
            EXPECT_EQ(failure_of(daemon.send(request)), replace_all(answer, "ID", target)) << rest;
        }
    }
    EXPECT_EQ(failure_of(daemon.get(route(), guest)), "404 SESSION_NOT_FOUND: session not found");
    EXPECT_EQ(daemon.get(sessions, guest).body, "[]");
    EXPECT_EQ(daemon.get(sessions + "/status", guest).body, "[]");
    EXPECT_EQ(daemon.get(sessions + "/summaries", guest).body, R"({"data":[]})");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SessionsApi, ListsASessionWithWhatWasSetOnIt) {
    must(create_folders("project"));
    daemon.post("/api/v1/workspaces", {{"name", "w"}, {"path", "project"}});
    id = daemon.create_session({{"tag", "t1"}, {"workspaceID", "w"}}, guest);
    model.script({says("Sí").call("read").call("read"), says("Aquí está")});
    prompt("0123456789");

    auto bus = daemon.get_events("/api/v1/events", guest);
    EXPECT_EQ(daemon.patch(route(), {{"title", "Viaje"}, {"user_state", "seen"}, {"time", 5}}).body,
              R"({"ok":true})");
    EXPECT_EQ(bus.next()->json["payload"]["properties"]["info"],
              (Json{{"id", id}, {"time", 5}, {"title", "Viaje"}}));
    // Neither value is taken: the title 7 is no string, and "Archived" does not show up later;
    // "Viaje" and "seen" remain.
    daemon.patch(route(), {{"title", 7}, {"user_state", "Archived"}});

    const Json entry = daemon.get(sessions, guest).json.at(0);
    EXPECT_EQ(entry["status"], "completed");
    EXPECT_EQ(entry["workspaceID"], "w");
    EXPECT_THAT(to_text(entry["directory"]), testing::HasSubstr("/project"));
    EXPECT_EQ(entry["usage"], R"({"completion_tokens": 2, "prompt_tokens": 2, "total_tokens": 4})"_json);
    // Six messages: the system prompt, the user's, the assistant's with two calls, two tool
    // results and the last answer. A limit of 0 still returns the session.
    EXPECT_EQ(daemon.get(sessions + "/summaries?limit=0", guest).json["data"].at(0),
              (Json{{"firstUserMessage", "0123456789"},
                    {"id", id},
                    {"lastAssistantMessage", "Aquí está"},
                    {"messageCount", 6},
                    {"time", entry["time"]},
                    {"title", "Viaje"},
                    {"toolCount", 2}}));
    EXPECT_EQ(daemon.get(sessions + "/summaries?limit=a").status, 400);

    daemon.restart();
    const Json restored = daemon.get(sessions, guest).json.at(0);
    EXPECT_EQ((Json{restored["title"], restored["tag"], restored["user_state"]}),
              (Json{"Viaje", "t1", "seen"}));
}

TEST_F(SessionsApi, AnEmptyTitleShowsUntilTheNextStart) {
    daemon.patch(route(), {{"title", ""}});
    EXPECT_EQ(daemon.get(route()).json["title"], "");
    daemon.restart();
    EXPECT_EQ(daemon.get(route()).json["title"], "Session " + id.substr(0, 8));
}

TEST_F(SessionsApi, ASessionThatIsOnlyStoredStillHasItsOwner) {
    // Removing the fixture's session leaves the two rows inserted below as the sole entries. They
    // go straight into the database without a restart, so the daemon has them from the store
    // alone. One and two seconds after the epoch show as 1000 and 2000 milliseconds.
    daemon.del(route());
    change_store(
        R"(INSERT INTO sessions (id, agent_id, title, model, provider, metadata, created_at, updated_at)
        VALUES ('mine', 'a', 'Mía', 'm', 'p', '{"owner":"guest:"}', '1970-01-01T00:00:01Z', '1970-01-01T00:00:02Z'),
               ('theirs', 'a', '', 'm', 'p', '{"owner":"owner"}', '1970-01-01T00:00:01Z', '1970-01-01T00:00:02Z'))");
    EXPECT_EQ(daemon.get(sessions, guest).json,
              R"([{"agent": "a", "id": "mine", "model": {"id": "m", "providerID": "p"}, "slug": "mine",
                   "status": "completed", "tag": null, "time": {"created": 1000, "updated": 2000}, "title": "Mía",
                   "user_state": null}])"_json);
    EXPECT_EQ(daemon.get(sessions + "/theirs/messages").body, "[]");

    daemon.del(sessions + "/mine", guest);
    daemon.del(sessions + "/theirs", guest);
    // The guest's deletes took its own row and left the owner's. The empty title is shown as
    // "Session " and the id, which at six letters is shorter than the eight that are kept.
    const Json left = daemon.get(sessions + "/summaries").json["data"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["title"], "Session theirs");
}

TEST_F(SessionsApi, DeletingEndsTheRunAndLeavesNothing) {
    model.script(
        {calls("todowrite", {{"todos", Json::array({"a"})}, {"session_id", id}}), says("Ho").hold()});
    // The reply is held after "Ho", so the deletion meets a run in progress; `stream.rest()`
    // further down then returns once that run's stream has ended.
    auto stream = start_prompt();
    stream.next_containing("Ho\"");
    auto bus = daemon.get_events();
    for (int time = 0; time < 2; ++time) EXPECT_EQ(daemon.del(route()).body, R"({"status":"destroyed"})");
    bus.next_containing("session.destroyed");
    stream.rest();

    EXPECT_EQ(failure_of(daemon.get(route())), "404 SESSION_NOT_FOUND: session not found: " + id);
    EXPECT_EQ(daemon.get(route("/messages")).status, 404);
    EXPECT_EQ(daemon.get(route("/todo")).body, "[]");
    daemon.restart();
    EXPECT_EQ(daemon.get(sessions).body, "[]");
}

TEST_F(SessionsApi, AStoreThatRefusesIsReported) {
    // Trigger a fires for updates that set the title or the metadata, so other updates of a
    // session still pass; trigger b stops each deletion.
    change_store(
        "CREATE TRIGGER a BEFORE UPDATE OF title, metadata ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END;"
        "CREATE TRIGGER b BEFORE DELETE ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END");
    const auto refused = StartsWith("500 INTERNAL_ERROR: [DB_");
    const Json before = daemon.get(sessions).json;
    EXPECT_THAT(failure_of(daemon.patch(route(), {{"title", "a"}})), refused);
    EXPECT_THAT(failure_of(daemon.patch(route(), {{"user_state", "seen"}})), refused);
    EXPECT_THAT(failure_of(daemon.post(route("/command"), {{"command", "title"}, {"args", "a"}})), refused);
    // A change that the store refused must not show in the list either, as it would if memory were
    // changed first and not put back.
    EXPECT_EQ(daemon.get(sessions).json, before);
    EXPECT_THAT(failure_of(daemon.del(route())), refused);
    // Saved before it was to be deleted, the session was marked as updated then.
    Json after = daemon.get(sessions).json;
    after.at(0)["time"]["updated"] = before.at(0)["time"]["updated"];
    EXPECT_EQ(after, before);
    // The refused deletion leaves the session usable.
    model.script({says("Sigo")});
    EXPECT_EQ(prompt().back().json["type"], "done");
}

}  // namespace
}  // namespace orva::test
