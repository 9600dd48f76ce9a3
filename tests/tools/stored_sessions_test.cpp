// The tools that work on the session store.

#include "async/spawn.h"
#include "runtime/conversation.h"
#include "storage/sqlite.h"
#include "support/log.h"
#include "tests/tools/tool_call.h"
#include "tools/analyze_insights.h"
#include "tools/compact_session.h"
#include "tools/todowrite.h"

namespace orva::test {
namespace {

using testing::EndsWith;
using testing::StartsWith;

// Sets up a live registry and an SQLite store side by side, since the tools under test must keep
// the two in step. Tests add sessions to both, call a tool, then compare the live messages with
// stored().
class StoredSessions : public testing::Test {
protected:
    /// A session that is both live and stored.
    SessionState& add_session(std::string id, std::vector<Message> messages, std::string agent = "build") {
        return add_owned_session(std::move(id), std::move(messages), std::nullopt, std::move(agent));
    }

    // Without an owner the metadata gets no "owner" key at all, which is not the same as an empty
    // one. The reference returned is to the registry's own session, so a test sees through it what
    // a tool changes later.
    SessionState& add_owned_session(std::string id, std::vector<Message> messages,
                                    std::optional<std::string> owner, std::string agent = "build") {
        SessionConfig config = new_session_config(std::move(agent), "model");
        config.id = id;
        if (owner) config.metadata["owner"] = *owner;
        const SessionTimes created = must(run(store->create_session(config)));
        // The store is written first, while config and messages are still whole; both are moved
        // from further down.
        const Timestamp updated_at = must(run(store->replace_messages(id, messages)));
        SessionState& session = sessions.register_session(std::move(config));
        session.messages = std::move(messages);
        // The live session takes its times from the store, so that both sides start out equal.
        session.times = {created.created_at, updated_at};
        return session;
    }

    std::vector<Message> stored(std::string id) { return must(run(store->get_messages(std::move(id)))); }

    static std::vector<Message> questions(std::size_t count, std::string text = "hola") {
        return std::vector<Message>(count, new_user_message(std::move(text)));
    }

    // Changes the database through a second connection, behind the store's back, for states that
    // the tests do not reach through its interface.
    static void tamper(const std::string& sql) {
        must(must(sqlite::Connection::open("sessions.db")).execute(sql));
    }

    LogCapture log;
    SessionRegistry sessions;
    std::shared_ptr<SessionStorage> store = must(sqlite_storage_open({.path = "sessions.db"}));
    // Members are initialised in the order they are declared, so this must stay below the registry
    // and the store it is built from.
    std::unique_ptr<Tool> compact = make_compact_session_tool(sessions, ToolStorage(store));
};

TEST_F(StoredSessions, CompactionBeginsAtElevenMessagesAndBoundsItsSummary) {
    add_session("short", questions(10));
    EXPECT_EQ(output_of(*compact, {{"session_id", "short"}}),
              "Session has 10 messages — below the compaction threshold (10). Nothing to do.");

    // With 30 messages the last 10 stay and 20 are summed up. The text is one character longer
    // than a summary line keeps, so each line must be cut to 120.
    auto messages = questions(30, std::string(121, 'a'));
    messages[0] = new_tool_message("call_1", "año");
    const SessionState& live = add_session("long", messages);
    EXPECT_EQ(output_of(*compact, {{"session_id", "long"}}),
              "Compacted session long. Compacted 20 message(s) into a heuristic summary. Kept last 10 "
              "message(s).\nReason: context too large");

    // The summary has one line for the tool message, labelled "other", and 15 for questions; the
    // remaining 4 of the 20 fall under the line on omitted messages.
    std::string summary = fmt::format("{}\n- other: año\n", summary_heading);
    for (int line = 0; line < 15; ++line) summary += fmt::format("- user: {}\n", std::string(120, 'a'));
    summary += "- …(más mensajes omitidos del resumen)…\n\n"
               "[20 mensajes anteriores compactados; se conservan los últimos 10]";
    // One summary and ten kept messages. The check is fatal because the next line indexes the
    // vector.
    ASSERT_EQ(live.messages.size(), 11u);
    EXPECT_EQ(live.messages[0], new_system_message(summary));
    EXPECT_EQ(stored("long"), live.messages);
    EXPECT_EQ(live.times.updated_at, must(run(store->load_session("long"))).updated_at);
}

// "u" a prompt, "s" an answer, "c" an answer with calls, "r" a result.
std::vector<Message> history_of(std::string_view shape) {
    std::vector<Message> messages;
    for (const char kind : shape) {
        if (kind == 'r') {
            messages.push_back(new_tool_message("call", "salida"));
        } else if (kind == 'u') {
            messages.push_back(new_user_message("hola"));
        } else {
            Message answer{.role = Role::Assistant, .content = "vale"};
            // Calls and results share the id "call", so a result belongs to the nearest call
            // before it by its place, not by its id.
            if (kind == 'c') answer.tool_calls = {{ToolCall{"call", "bash", {{"command", "ls"}}}}};
            messages.push_back(std::move(answer));
        }
    }
    return messages;
}

TEST_F(StoredSessions, ACompactionNeverPartsACallFromItsResults) {
    const struct {
        std::string_view why, shape;
        // The number of messages taken from the front. The plain cut leaves ten, but moves when it
        // would fall among results.
        std::size_t compacted;
    } cases[] = {
        {"the last ten part none", "ucrsucrrrrrrrrs", 5},
        {"the results go with their call, which is nearer", "ucrrrrrrrrrrrrs", 1},
        {"the call's answer is nearer", "ucrrrrrrsususus", 8},
        {"on a tie, more is kept", "ucrrrsusususu", 1},
        {"a call without results goes", "ususcsususususu", 5},
        {"nothing but results after the first", "crrrrrrrrrrr", 12},
    };
    // In "ucrrrrrrsususus" the plain cut is 15 - 10 = 5, amid the results. Going back to the call
    // at 1 is four steps and on to the answer at 8 is three, so 8 are compacted. In
    // "ucrrrsusususu" the cut is 3, and both 1 and 5 are two steps away; 1 wins because it keeps
    // more. In the last case going back would compact nothing, so all 12 go and none are kept.
    for (const auto& [why, shape, compacted] : cases) {
        const std::string id(why);
        const SessionState& live = add_session(id, history_of(shape));
        EXPECT_EQ(output_of(*compact, {{"session_id", id}}),
                  fmt::format("Compacted session {}. Compacted {} message(s) into a heuristic summary. Kept "
                              "last {} message(s).\nReason: context too large",
                              id, compacted, shape.size() - compacted))
            << why;
        // The summary itself must give the moved numbers too, not the usual ten.
        EXPECT_THAT(live.messages.front().content,
                    EndsWith(fmt::format("[{} mensajes anteriores compactados; se conservan los últimos {}]",
                                         compacted, shape.size() - compacted)))
            << why;
        EXPECT_EQ(stored(id), live.messages) << why;
    }
}

TEST_F(StoredSessions, ACompactionThatCannotBeStoredChangesNothing) {
    const SessionState& live = add_session("s", questions(11));
    // The trigger makes updates of the sessions table fail. It is added after the session, whose
    // own setup has to get through.
    tamper("CREATE TRIGGER full BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'full'); END");
    EXPECT_THAT(error_of(*compact, {{"session_id", "s"}}), StartsWith("Compact failed while persisting: ["));
    // Neither copy may change: a live history shortened without the store would differ from what
    // is loaded later.
    EXPECT_EQ(live.messages, questions(11));
    EXPECT_EQ(stored("s"), questions(11));
}

TEST_F(StoredSessions, ATurnThatEndsDuringACompactionIsNeverMissingFromTheStore) {
    SessionState& live = add_session("s", questions(12));
    // The compaction and the turn run interleaved: the turn adds a message to the live session and
    // stores it while the compaction may be waiting on the store.
    const auto compaction = spawn([&]() -> Task<> { co_await compact->execute({{"session_id", "s"}}, {}); });
    const auto turn = spawn([&]() -> Task<> {
        live.messages.push_back(new_user_message("nuevo"));
        must(co_await store->replace_messages("s", live.messages));
        // Until the compaction is done, each read must end with the new message, so a compaction
        // that stored its older view of the history would be caught here. The loop ends only when
        // the compaction has, so joining the turn waits for both.
        while (!compaction.ready())
            EXPECT_EQ(must(co_await store->get_messages("s")).back().content, "nuevo");
    });
    run(turn.join());
    // Of the 12 messages seen at the start, 2 became the summary and 10 stayed; the new one
    // follows them.
    EXPECT_EQ(live.messages.size(), 1u + 10 + 1);
    EXPECT_EQ(stored("s"), live.messages);
}

TEST_F(StoredSessions, InsightsCountTheFiftyNewestSessions) {
    const auto tool = make_analyze_insights_tool(ToolStorage(store));
    EXPECT_THAT(output_of(*tool, {{"focus", "errors"}}),
                EndsWith("(string-match):\n  (ninguno detectado)\n"));

    // Matching ignores case and counts a message once per pattern: "failed" stands twice in each
    // of the two messages, yet the report says 2. The other session's "an error" lacks the colon
    // and does not count.
    add_session("a", questions(2, "Error: FAILED, failed"), "plan");
    add_session("b", questions(1, "an error"));
    tamper("UPDATE sessions SET total_tokens_used = 5, tool_calls_count = 3 WHERE id = 'a'");
    // The average is over both sessions and rounded down: 5 / 2 gives 2.
    EXPECT_EQ(output_of(*tool, {{"focus", "tokens"}}),
              "Tokens totales consumidos: 5\nTool calls totales: 3\nPromedio por sesión: 2 tokens\n");
    // The focus is matched with its case, so "Errors" is not "errors" and gives the full report.
    EXPECT_EQ(output_of(*tool, {{"focus", "Errors"}}), R"(## Análisis del sistema — 2 sesiones (analizadas: 2)
Sesiones por agente: {"build": 1, "plan": 1}
Estados: {"idle": 2}
Tokens totales: 5
Tool calls totales: 3
Errores frecuentes: {"error:": 2, "failed": 2}
)");

    // With 49 more sessions there are 51. Session a is now the oldest and falls outside the fifty,
    // and its errors go with it.
    tamper("UPDATE sessions SET created_at = '2001-01-01T00:00:00Z' WHERE id = 'a'");
    for (int number = 0; number < 49; ++number) add_session(std::to_string(number), {});
    EXPECT_THAT(output_of(*tool, Json::object()),
                EndsWith("Errores frecuentes: {}\n(limitado a las 50 más recientes para esta pasada)\n"));
}

TEST_F(StoredSessions, TodosAreKeptForSixHoursEvenWhenTheStoreRefusesThem) {
    TodoStore todos;
    const auto tool = make_todowrite_tool(sessions, todos, ToolStorage(store));
    // Anything but an array counts as an empty list.
    EXPECT_EQ(output_of(*tool, {{"todos", "none"}}), "[]");
    EXPECT_EQ(output_of(*tool, {{"todos", Json::array({{{"status", "done"}}})}}),
              "[\n  {\n    \"status\": \"done\"\n  }\n]");
    // A call that names no session uses "_default". The list is still there after five hours and
    // gone at six.
    EXPECT_EQ(todos.get("_default", Clock::now() + 5h).size(), 1u);
    EXPECT_EQ(todos.get("_default", Clock::now() + 6h).size(), 0u);
    // That session is not in the store, so saving fails. The failure is only logged, perhaps after
    // the reply, hence the wait.
    EXPECT_TRUE(run(eventually([&] { return log.contains("[todowrite] persist failed for _default: ["); })));
}

TEST_F(StoredSessions, TodosAndCompactionReachOnlyTheSessionsOfTheCallersOwner) {
    TodoStore todos;
    const auto todo = make_todowrite_tool(sessions, todos, ToolStorage(store));
    for (const auto& [id, owner] : std::initializer_list<std::pair<std::string, std::optional<std::string>>>{
             {"ana", "user:ana"}, {"luis", "user:luis"}, {"owners", "owner"}, {"keyless", std::nullopt}}) {
        add_owned_session(id, questions(11), owner);
    }
    add_owned_session("stored", questions(11), "user:ana");
    // This session now exists only in the store, so its owner has to be looked up there.
    sessions.unregister_session("stored");

    const Json list = Json::array({{{"content", "x"}}});
    const std::tuple<std::optional<std::string>, std::string, bool> cases[] = {
        {"user:ana", "ana", true},      {"user:ana", "stored", true},    {"user:ana", "luis", false},
        {"user:ana", "owners", false},  {"user:ana", "keyless", false},  {"user:luis", "stored", false},
        {"owner", "owners", true},      {"owner", "keyless", true},      {"owner", "ana", false},
        {std::nullopt, "owners", true}, {std::nullopt, "stored", false}, {"device:d", "nobody's", true},
    };
    for (const auto& [caller, id, reaches] : cases) {
        const ToolContext context{.owner_key = caller};
        const Json arguments{{"session_id", id}, {"todos", list}};
        EXPECT_EQ(*run(todo->execute(arguments, context)), to_pretty_text(list));
        EXPECT_EQ(todos.get(id, Clock::now()).size(), reaches ? 1u : 0u) << caller.value_or("") << " " << id;
        // There is no such session to compact or to read back.
        if (id == "nobody's") continue;
        EXPECT_EQ(run(compact->execute(arguments, context))->starts_with("Compacted"), reaches);
        // After a compaction the first message is the summary instead of "hola".
        EXPECT_EQ(stored(id).front().content != "hola", reaches);
        todos.replace(id, {});
        must(run(store->replace_messages(id, questions(11))));
        if (auto* live = sessions.find(id)) live->messages = questions(11);
    }
}

}  // namespace
}  // namespace orva::test
