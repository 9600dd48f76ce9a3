/*
 * Writes sessions through the SQLite storage and reads them back, often after reopening the file,
 * to check what is kept, what is reset and what each failure reports. The fixture starts from one
 * session, "s", with a known history and an old timestamp, so that an unwanted write shows up as a
 * changed title, history or time. A second, raw connection to the same file sets up rows, locks
 * and triggers that the storage's own methods wouldn't produce, and counts what is left. The last
 * tests cover failures to open and the fallback store for tools.
 */
#include "storage/session_storage.h"

#include "core/folders.h"
#include "platform/files.h"
#include "storage/sqlite.h"
#include "storage/tool_storage.h"
#include "support/log.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

// Older than the clock, so a write that stamps the session is told from one that doesn't.
constexpr const char* long_ago = "2020-01-02T03:04:05.006Z";

// One message for each of five roles. The user's text holds a NUL byte, so its length of 9 bytes
// is given: "¿" and "é" take two each, and a plain literal would end at the NUL. The 4'000'000'000
// tokens exceed a signed 32-bit integer, whose limit is 2'147'483'647.
const std::vector<Message> history{
    new_system_message("rules"),
    new_user_message(std::string("¿qué?\0!", 9)),
    {.role = Role::Assistant,
     .reasoning = "hm",
     .tool_calls = std::vector<ToolCall>{{"c1", "read", {{"path", "a\nb"}}}},
     .tokens = 4'000'000'000},
    {.role = Role::Tool, .content = "text", .tool_call_id = "c1"},
    {.role = Role::Error, .content = "oops"},
};

template <class T>
std::string failure(const CoreResult<T>& result) {
    // A success becomes text as well, so a comparison with an expected error fails legibly instead
    // of reading an absent error.
    return result ? "no failure" : fmt::format("{}", result.error());
}

std::vector<std::string> ids(const std::vector<StoredSession>& sessions) {
    std::vector<std::string> found;
    for (const auto& session : sessions) found.push_back(session.config.id);
    return found;
}

/// A store that holds the session "s" with `history`, and a second connection to look behind it.
class Store : public testing::Test {
protected:
    // The time is set last, because replacing the messages stamps the session with the current
    // time.
    Store() {
        must(test::run(
            store->create_session({.id = "s", .title = "first", .metadata = {{"owner", "user:1"}}})));
        must(test::run(store->replace_messages("s", history)));
        must(test::run(store->touch_session("s", long_ago)));
    }

    // Yields a new storage on the same file with each call, which is how tests reopen it. The
    // short busy timeout limits how long a write waits on the locked file.
    static std::shared_ptr<SessionStorage> open() {
        return must(sqlite_storage_open({.path = "store.db", .busy_timeout = 20ms}));
    }

    void sql(const std::string& script) { must(raw.execute_script(script)); }

    // The query must yield a row; its first column is read as an integer.
    std::int64_t number(std::string_view query) {
        auto row = must(raw.query(query));
        must(row.step());
        return must(row.column<std::int64_t>(0));
    }

    /// Makes the insertion of a message with the content "poison" fail.
    void refuse_poison() {
        // ABORT undoes just the failing statement and leaves the transaction open, so what the
        // storage wrote earlier in it disappears only if the storage rolls back.
        sql("CREATE TRIGGER poison BEFORE INSERT ON messages WHEN NEW.content = 'poison' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    Task<StoredSession> load(std::string id = "s") { co_return must(co_await store->load_session(id)); }

    // Leaves status and metadata unchecked, so tests that change those can still use it to show
    // that title, history and time stayed the same.
    Task<> expect_untouched() {
        const StoredSession session = co_await load();
        EXPECT_EQ(session.config.title, "first");
        EXPECT_EQ(session.messages, history);
        EXPECT_EQ(format_utc_timestamp(session.updated_at), long_ago);
    }

    // Offers a session from elsewhere, with its own title, status and time. `replace` is the
    // answer of the rule that the storage asks when both sides have the session.
    Task<CoreResult<MergeOutcome>> merge(std::string id, std::vector<Message> messages, bool replace = true) {
        return store->merge_session(
            {.config = {.id = id, .title = "theirs"},
             .status = "completed",
             .updated_at = "2021-01-01T00:00:00.000Z",
             .messages = std::move(messages)},
            [replace](const StoredSession&, const IncomingSession&) { return replace; });
    }

    Task<CoreResult<MergeOutcome>> merge(std::string id, std::string content, bool replace = true) {
        return merge(std::move(id), {new_user_message(std::move(content))}, replace);
    }

    // Must be declared before `raw`: members are initialized in this order, and opening the
    // storage creates the file and its tables.
    std::shared_ptr<SessionStorage> store = open();
    sqlite::Connection raw = must(sqlite::Connection::open("store.db"));
    LogCapture log;
};

ASYNC_TEST_F(Store, AWholeConfigurationSurvivesReopening) {
    SessionConfig config = new_session_config("coder", "big");
    config.title = "Título";
    config.agent.system_prompt = "say \"hi\"\n";
    config.agent.tool_permissions = {{"bash", "ask"}};
    config.agent.prompt_composition = {{layer_config::Memory{.max_results = 3}, layer_config::AgentsMd{}}};
    config.provider_config.provider = "local";
    config.tool_settings.allowed_tools = {"read"};
    config.metadata = {{"tag", "kiosk"}};
    // Beyond the signed 64-bit integers that SQLite stores, yet it must come back unchanged.
    config.max_tool_calls = UINT64_MAX;
    config.max_total_tokens = 7;
    config.disable_auto_summarize = true;
    const SessionTimes times = must(co_await store->create_session(config));

    // The new storage opens before the assignment lets go of the old one; the load below then
    // reads from the file.
    store = open();
    const StoredSession loaded = co_await load(config.id);
    EXPECT_EQ(times, (SessionTimes{loaded.created_at, loaded.updated_at}));
    // Loading adds the agent and the allowed tools to the metadata as JSON text under reserved
    // keys, so the expected configuration gets them too.
    config.metadata["__orva_agent"] = to_text(config.agent);
    config.metadata["__orva_allowed_tools"] = R"(["read"])";
    EXPECT_EQ(loaded.config, config);
    EXPECT_EQ(loaded.status, "idle");
    EXPECT_EQ(loaded.created_at, loaded.updated_at);
    co_await expect_untouched();
}

ASYNC_TEST_F(Store, AllowedToolsFollowEachRewrite) {
    // The order matters: an empty list must come back empty, and {"*", "read"} must then give way
    // to {"*"}. The configuration written is the one just loaded, whose metadata may still
    // describe the previous list.
    for (const auto& tools : std::vector<std::vector<std::string>>{{}, {"*", "read"}, {"*"}}) {
        SessionConfig config = (co_await load()).config;
        config.tool_settings.allowed_tools = tools;
        must(co_await store->create_session(config));
        EXPECT_EQ((co_await load()).config.tool_settings.allowed_tools, tools);
    }
}

ASYNC_TEST_F(Store, CreatingAgainKeepsHistoryAndCountersButNotStatusOrMetadata) {
    // Sets values that a newly created row wouldn't have, to tell what is kept from what is reset.
    sql(fmt::format("UPDATE sessions SET status = 'error', total_tokens_used = 9, created_at = '{}'",
                    long_ago));
    must(co_await store->create_session({.id = "s"}));

    const StoredSession session = co_await load();
    EXPECT_EQ(session.messages, history);
    EXPECT_EQ(session.total_tokens_used, 9);
    EXPECT_EQ(format_utc_timestamp(session.created_at), long_ago);
    EXPECT_EQ(session.status, "idle");
    // The new configuration names no owner, and its metadata replaces the old, so "user:1" is
    // gone.
    EXPECT_EQ(session.config.owner_key(), std::nullopt);
}

ASYNC_TEST_F(Store, StatusMetadataAndTodosChangeNothingElse) {
    EXPECT_EQ(co_await store->get_todos("s"), std::nullopt);
    must(co_await store->update_status("s", "completed"));
    // Adds one key and keeps the others: the owner is still there below.
    must(co_await store->set_metadata("s", "user_state", "done"));
    must(co_await store->set_todos("s", "[1]"));
    // The second list replaces the first.
    must(co_await store->set_todos("s", "[2]"));

    const StoredSession session = co_await load();
    EXPECT_EQ(session.status, "completed");
    EXPECT_EQ(session.config.metadata.at("user_state"), "done");
    EXPECT_EQ(session.config.owner_key(), "user:1");
    EXPECT_EQ(co_await store->get_todos("s"), "[2]");
    // None of these writes moves the session's time, which is still long_ago.
    co_await expect_untouched();
}

ASYNC_TEST_F(Store, RenamingAndWritingMessagesMarkTheSessionUpdated) {
    const Timestamp start = current_timestamp();
    // A stamp ahead of the clock, taken from another body, is followed by the next.
    const std::string ahead = format_utc_timestamp(start + 1h);
    // Times must keep rising even when the clock lags behind the stored stamp, so the next write
    // lands one millisecond after it.
    const Timestamp after_it = must(parse_iso8601_timestamp(ahead)) + 1ms;
    // What the store yields as the new time is the one that it holds.
    const auto yields_its_time =
        [&](std::function<Task<CoreResult<Timestamp>>()> write) -> Task<CoreResult<>> {
        const Timestamp updated_at = CO_TRY(co_await write());
        EXPECT_EQ(updated_at, (co_await load()).updated_at);
        co_return CoreResult<>();
    };
    // The first three report the new time, which is checked against the stored one. Appending and
    // creating are wrapped to yield no value, so that all five fit one type.
    const std::function<Task<CoreResult<>>()> writes[] = {
        [&] { return yields_its_time([&] { return store->update_title("s", "second"); }); },
        [&] {
            return yields_its_time([&]() -> Task<CoreResult<Timestamp>> {
                // save_history reports its parts separately; the time comes with the result for
                // the messages.
                co_return (co_await store->save_history("s", {history[0]}, "idle")).messages;
            });
        },
        [&] { return yields_its_time([&] { return store->replace_messages("s", {history[0]}); }); },
        [&] { return store->append_message("s", history[2]); },
        [&]() -> Task<CoreResult<>> {
            co_return (co_await store->create_session({.id = "s", .title = "second"})).map([](auto&&) {});
        },
    };
    // Each write runs twice, once on an old stamp, where the clock decides, and once on a stamp an
    // hour ahead.
    for (const auto& write : writes) {
        must(co_await store->touch_session("s", long_ago));
        must(co_await write());
        EXPECT_GE((co_await load()).updated_at, start);
        must(co_await store->touch_session("s", ahead));
        must(co_await write());
        EXPECT_EQ((co_await load()).updated_at, after_it);
    }
    EXPECT_EQ((co_await load()).config.title, "second");
    // The replacement left history[0], the append ran twice, and creating the session again kept
    // the messages.
    EXPECT_THAT((co_await load()).messages, ElementsAre(history[0], history[2], history[2]));

    must(co_await store->clear_messages("s"));
    EXPECT_THAT((co_await load()).messages, IsEmpty());
}

ASYNC_TEST_F(Store, UnknownAndEmptyIds) {
    const std::string not_found = "[SESSION_NOT_FOUND] Session 'x' not found";
    EXPECT_EQ(failure(co_await store->load_session("x")), not_found);
    EXPECT_EQ(failure(co_await store->update_title("x", "t")), not_found);
    EXPECT_EQ(failure(co_await store->set_metadata("x", "k", "v")), not_found);
    // No lookup comes first here: the foreign key refuses a message whose session doesn't exist,
    // and its error is passed on.
    EXPECT_EQ(failure(co_await store->append_message("x", {})),
              "[DB_ERROR] Failed to append message: FOREIGN KEY constraint failed");
    EXPECT_EQ(failure(co_await store->set_todos("x", "[]")),
              "[DB_ERROR] Failed to set session todos: FOREIGN KEY constraint failed");
    EXPECT_EQ(failure(co_await store->append_message("", {})),
              "[INVALID_PARAM] append_message: session_id must not be empty");
    EXPECT_EQ(failure(co_await store->replace_messages("", {})),
              "[INVALID_PARAM] replace_messages: session_id must not be empty");

    // For an unknown id this gives an empty list, where load_session gives an error.
    EXPECT_THAT(must(co_await store->get_messages("x")), IsEmpty());
    // Updates and deletions that match no row count as successes.
    EXPECT_TRUE(co_await store->update_status("x", "idle"));
    EXPECT_TRUE(co_await store->touch_session("x", long_ago));
    EXPECT_TRUE(co_await store->clear_messages("x"));
    EXPECT_TRUE(co_await store->delete_session("x"));
    co_await expect_untouched();
}

ASYNC_TEST_F(Store, DeletingTakesHistoryAndTodosAlong) {
    must(co_await store->set_todos("s", "[]"));
    must(co_await store->delete_session("s"));
    // Counts whole tables, which works because "s" is the sole session.
    for (const std::string table : {"sessions", "messages", "session_todos"}) {
        EXPECT_EQ(number("SELECT count(*) FROM " + table), 0) << table;
    }
}

ASYNC_TEST_F(Store, AFailedWriteLeavesTheEarlierHistoryWhole) {
    refuse_poison();
    // By the time the second message is refused, the old history has been cleared and the first
    // message inserted; both steps must be undone.
    EXPECT_EQ(failure(co_await store->replace_messages("s", {history[0], new_user_message("poison")})),
              "[DB_ERROR] Failed to replace message: refused");
    co_await expect_untouched();
}

ASYNC_TEST_F(Store, ALockedFileIsBusyUntilItIsReleased) {
    // Takes the write lock at once, without waiting for a first write. Reading stays possible, so
    // the check below can run while the lock is held.
    sql("BEGIN IMMEDIATE");
    // The wait ends after the 20 ms of open(), and the lock is reported with its own code, not as
    // a general database error.
    EXPECT_EQ(
        co_await store->replace_messages("s", {}),
        fail(CoreError{"DB_BUSY", "Failed to clear messages (replace_messages): database is locked", true}));
    co_await expect_untouched();
    sql("COMMIT");
    EXPECT_TRUE(co_await store->replace_messages("s", {}));
}

ASYNC_TEST_F(Store, OddMessageRowsAreTidied) {
    // "[ ]" and "[]" both read as no calls. A tool message without a call id gets an empty one,
    // while a user message loses the one it has. The count 4294967297, which is 2^32 + 1, comes
    // back as 1. Roles are matched by case, so 'System' is unknown and becomes an error message,
    // with a line in the log.
    sql("DELETE FROM messages; INSERT INTO messages (session_id, role, tool_calls, tool_call_id, tokens) VALUES "
        "('s', 'tool', '[ ]', NULL, NULL), ('s', 'user', '[]', 'c', 4294967297), ('s', 'System', '[]', 'c', NULL)");
    EXPECT_THAT(must(co_await store->get_messages("s")),
                ElementsAre(Message{.role = Role::Tool, .tool_call_id = ""},
                            Message{.role = Role::User, .tokens = 1}, Message{.role = Role::Error}));
    EXPECT_TRUE(log.contains("SQLiteStorage: unknown role 'System' in stored message"));
}

ASYNC_TEST_F(Store, TheDeepestArgumentsThatAProviderAcceptsAreReadBack) {
    // Arrays nested 125 deep, which the storage's own parsing must accept as well when it reads
    // them back.
    const Json arguments = must(parse_json(std::string(125, '[') + std::string(125, ']')));
    const Message message{.role = Role::Assistant, .tool_calls = {{ToolCall{"c", "read", arguments}}}};
    must(co_await store->replace_messages("s", {message}));
    EXPECT_THAT(must(co_await store->get_messages("s")), ElementsAre(message));
}

ASYNC_TEST_F(Store, UnreadableMetadataGivesTheDefaultAgent) {
    AgentConfig expected = default_agent_config();
    expected.id = "mine";
    // The first isn't JSON, the second holds a value that isn't a string, and the third holds an
    // agent with just a name. The second shows that one bad value discards the whole map, since
    // its owner is lost too.
    for (const char* metadata :
         {"junk", R"({"owner":"x","n":1})", R"({"__orva_agent":"{\"name\":\"x\"}"})"}) {
        // The agent's id has a column of its own, so it survives unreadable metadata.
        must(raw.execute("UPDATE sessions SET agent_id = 'mine', metadata = ?1", {metadata}));
        const SessionConfig config = (co_await load()).config;
        EXPECT_EQ(config.agent, expected) << metadata;
        EXPECT_EQ(config.owner_key(), std::nullopt) << metadata;
    }
}

ASYNC_TEST_F(Store, TheListingIsNewestFirstAndSkipsBadTimesButNotBadColumns) {
    for (const char* id : {"old", "bad", "new"}) must(co_await store->create_session({.id = id}));
    // Fixes the order by creation time: "new" in the year 9001, "s" at present, "old" in 2001.
    sql("UPDATE sessions SET created_at = '2001-01-01T00:00:00.000Z' WHERE id = 'old';"
        "UPDATE sessions SET created_at = '9001-01-01T00:00:00.000Z' WHERE id = 'new'");
    // The storage takes the text unchecked; it fails when it is read.
    must(co_await store->touch_session("bad", "soon"));

    const auto sessions = must(co_await store->list_sessions());
    EXPECT_THAT(ids(sessions), ElementsAre("new", "s", "old"));
    // The listing carries no messages, though "s" has some.
    EXPECT_THAT(sessions.at(1).messages, IsEmpty());
    EXPECT_THAT(log.lines(), ElementsAre("SQLiteStorage: skipping session 'bad' (bad updated_at 'soon'): "
                                         "[PARSE_ERROR] Invalid ISO 8601 timestamp: soon"));
    // Loading this session by its id reports the bad time instead of skipping it.
    EXPECT_THAT(failure(co_await store->load_session("bad")), StartsWith("[PARSE_ERROR]"));

    // SQLite keeps text in the column, and reading it as a number fails the whole listing, unlike
    // a bad time, which costs one session.
    sql("UPDATE sessions SET max_tool_calls = 'many' WHERE id = 'old'");
    EXPECT_THAT(failure(co_await store->list_sessions()),
                StartsWith("[DB_ERROR] Failed to read session row: "));
}

ASYNC_TEST_F(Store, ACorruptHistoryIsReportedAndNeverOverwritten) {
    must(co_await store->create_session({.id = "bad"}));
    // 'null' is valid JSON but no list of calls.
    sql("INSERT INTO messages (session_id, role, tool_calls) VALUES ('bad', 'assistant', 'null')");
    EXPECT_THAT(failure(co_await store->get_messages("bad")),
                StartsWith("[PARSE_ERROR] Corrupt tool_calls JSON in stored message: "));

    // The rule would allow the replacement, but a stored history that can't be read stops it. The
    // call itself succeeds and tells of this through load_failure.
    const MergeOutcome outcome = must(co_await merge("bad", "hola"));
    EXPECT_FALSE(outcome.applied);
    EXPECT_TRUE(outcome.load_failure);

    // One unreadable session is set aside with its id and doesn't keep the others from loading.
    const AllSessions all = must(co_await store->load_all_sessions());
    EXPECT_THAT(ids(all.sessions), ElementsAre("s"));
    EXPECT_EQ(all.sessions.at(0).messages, history);
    EXPECT_EQ(all.unreadable.at(0).id, "bad");
}

ASYNC_TEST_F(Store, MergingCreatesOrReplacesAsTheRuleSays) {
    EXPECT_FALSE(must(co_await merge("s", "hola", false)).applied);
    co_await expect_untouched();

    // "s" is already stored and "fresh" isn't, so the loop covers both replacing and creating.
    for (const char* id : {"s", "fresh"}) {
        const MergeOutcome outcome = must(co_await merge(id, "hola"));
        EXPECT_TRUE(outcome.applied);
        const StoredSession session = co_await load(id);
        // What a live session takes is what a start would read.
        EXPECT_EQ(outcome.stored.config, session.config);
        EXPECT_EQ(outcome.stored.messages, session.messages);
        EXPECT_EQ(outcome.stored.status, session.status);
        EXPECT_EQ(session.config.title, "theirs");
        EXPECT_THAT(session.messages, ElementsAre(new_user_message("hola")));
        EXPECT_EQ(format_utc_timestamp(session.updated_at), "2021-01-01T00:00:00.000Z");
    }
    // The incoming session names no owner; the stored one's is kept.
    EXPECT_EQ((co_await load()).config.owner_key(), "user:1");
    EXPECT_EQ((co_await load()).status, "completed");
    // Both were sent as "completed", but a session that the merge creates starts as "idle".
    EXPECT_EQ((co_await load("fresh")).status, "idle");
}

ASYNC_TEST_F(Store, AMergedHistoryIsHandedOnAsAStartWouldReadIt) {
    // As a client may send them: the store keeps no empty list of calls, and a call id only where it counts.
    const std::vector<Message> sent{
        {.role = Role::User, .content = "hola", .tool_call_id = "c0"},
        {.role = Role::Assistant, .tool_calls = std::vector<ToolCall>{}, .tool_call_id = "c1"},
        {.role = Role::Tool, .content = "text"},
    };
    for (const char* id : {"s", "fresh"}) {
        // outcome.stored has to show the history after tidying, not as sent: the user's "c0" is
        // dropped, the empty list becomes none, the assistant keeps "c1" and the tool message gets
        // an empty id.
        const MergeOutcome outcome = must(co_await merge(id, sent));
        const StoredSession session = co_await load(id);
        EXPECT_EQ(outcome.stored.messages, session.messages);
        EXPECT_FALSE(session.messages.at(0).tool_call_id);
        EXPECT_FALSE(session.messages.at(1).tool_calls);
        EXPECT_EQ(session.messages.at(1).tool_call_id, "c1");
        EXPECT_EQ(session.messages.at(2).tool_call_id, "");
    }
}

ASYNC_TEST_F(Store, AMergeThatFailsLeavesNoTrace) {
    refuse_poison();
    EXPECT_FALSE(co_await merge("s", "poison"));
    // Here the session's new row must go along with the refused message, so the count below stays
    // at one.
    EXPECT_FALSE(co_await merge("fresh", "poison"));
    EXPECT_FALSE(co_await merge("", "hola"));
    EXPECT_EQ(number("SELECT count(*) FROM sessions"), 1);
    co_await expect_untouched();
}

ASYNC_TEST_F(Store, AnOlderFileGainsItsMissingColumns) {
    // Dropping two columns gives the file an earlier layout, which the next opening must complete.
    sql("ALTER TABLE sessions DROP COLUMN status; ALTER TABLE messages DROP COLUMN tokens");
    store = open();
    const StoredSession session = co_await load();
    // Rows from before the column existed read as "completed", not as the "idle" of a newly
    // created session.
    EXPECT_EQ(session.status, "completed");
    EXPECT_EQ(session.messages.at(2).tokens, std::nullopt);
}

ASYNC_TEST_F(Store, OpeningGivesFreePagesBack) {
    // 200'000 bytes fill many database pages; clearing the messages then leaves those pages free
    // within the file instead of shrinking it.
    must(co_await store->append_message("s", new_user_message(std::string(200'000, 'x'))));
    must(co_await store->clear_messages("s"));
    EXPECT_GT(number("PRAGMA freelist_count"), 0);
    // Opening compacts the file, after which no free page remains.
    store = open();
    EXPECT_EQ(number("PRAGMA freelist_count"), 0);
}

TEST(StoreOpening, EachFailureHasItsCode) {
    // The strategy's name is matched by case and checked before the file is touched, so no "a.db"
    // appears.
    EXPECT_EQ(
        failure(sqlite_storage_open({.persist_strategy = "Realtime", .path = "a.db"})),
        "[UNSUPPORTED_CONFIG] SQLiteStorage: persist_strategy 'Realtime' is not supported (only 'realtime')");
    EXPECT_FALSE(path_exists("a.db"));
    // A missing folder isn't created.
    EXPECT_THAT(failure(sqlite_storage_open({.path = "missing/a.db"})),
                StartsWith("[DB_OPEN] SQLiteStorage: can't open"));

    must(write_file("junk.db", std::string(4096, 'x')));
    EXPECT_EQ(failure(sqlite_storage_open({.path = "junk.db"})),
              "[DB_PRAGMA] SQLiteStorage: can't set pragmas on 'junk.db': file is not a database");

    // A table named "messages" without the expected columns makes setting up the schema fail.
    must(must(sqlite::Connection::open("other.db")).execute_script("CREATE TABLE messages (other)"));
    EXPECT_THAT(failure(sqlite_storage_open({.path = "other.db"})), StartsWith("[DB_SCHEMA]"));
}

ASYNC_TEST_F(Store, ToolsGetTheDaemonsStoreOrElseAFallbackThatIsTriedOnce) {
    const ToolStorage too_early;
    EXPECT_EQ(co_await too_early.get(), nullptr);
    const Path fallback_file = user_orva_dir() / "sessions.db";
    // Still null after user_orva_dir() has been called, although a new object opens the fallback
    // below: the failed attempt is remembered and not repeated.
    EXPECT_EQ(co_await too_early.get(), nullptr);

    EXPECT_EQ(co_await ToolStorage(store).get(), store);
    // A store that was passed in is used as it is, without creating the fallback.
    EXPECT_FALSE(path_exists(fallback_file));

    const ToolStorage memory_only;
    const auto fallback = co_await memory_only.get();
    EXPECT_TRUE(fallback && path_exists(fallback_file));
    // A copy yields the store that the original has already opened, not a second one on the same
    // file.
    EXPECT_EQ(co_await ToolStorage(memory_only).get(), fallback);
}

}  // namespace
}  // namespace orva
