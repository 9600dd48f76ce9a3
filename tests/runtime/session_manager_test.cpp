/*
 * Checks how sessions are created, renamed, restored, merged and deleted, and that the manager's
 * live sessions, the store and the event bus agree about it. A second manager on the same store
 * plays the part of a restarted process, and SQL triggers make the store refuse chosen writes.
 * Runs appear where they matter to such a change: to fill a history, or to be in progress when a
 * merge or a deletion arrives.
 */
#include "platform/environment.h"
#include "tests/runtime/runtime_fixture.h"

namespace orva::test {
namespace {

using namespace testing;

class Manager : public SessionTest {
protected:
    /// What a restart leaves: the store alone.
    struct Restarted {
        explicit Restarted(std::shared_ptr<SessionStorage> storage)
            : manager(runtime, bus, std::move(storage)) {}

        AgentRuntime runtime;
        EventBus bus;
        // Declared last because it is built from `runtime` and `bus`: members are constructed in
        // order of declaration and destroyed in reverse.
        SessionManager manager;
    };

    Task<bool> merge(std::string id, std::string text) {
        IncomingSession incoming{.config = {.id = id, .title = text},
                                 .status = "idle",
                                 .updated_at = "2030-01-01T00:00:00.000Z",
                                 .messages = {new_user_message(text)}};
        // The filter turns nothing away and `must` rules out an error, so false means that the
        // manager itself declined to apply the merge.
        co_return must(co_await manager.merge_session(incoming, [](const auto&) { return true; })).applied;
    }

    // Shares the store but knows no session until a test calls `restore_sessions`.
    Restarted restarted{storage};
};

ASYNC_TEST_F(Manager, AnnouncesANewSessionWithItsOwner) {
    auto subscription = bus.subscribe();
    const auto id = co_await create({.owner_key = "device:abc"});

    const auto event = must(subscription.try_receive());
    EXPECT_EQ(event->owner_key(), "device:abc");
    EXPECT_EQ(domain_event_to_json(event->event()), Json({{"type", "session.created"},
                                                          {"session_id", id},
                                                          {"agent_id", "coder"},
                                                          {"model", "small"},
                                                          {"provider", "scripted"}}));
    // A session created without a title is named after the first eight characters of its id.
    EXPECT_EQ(must(co_await storage->load_session(id)).config.title, "Session " + id.substr(0, 8));
}

ASYNC_TEST_F(Manager, ARestartKeepsTheHistoryAndEveryRestriction) {
    model.script({says("Uno"), says("Dos")});
    const auto id = co_await create({.max_tool_calls = 7,
                                     .allowed_tools = Texts{"echo"},
                                     .tool_permissions = {{{"echo", "ask"}}},
                                     .tag = "t1",
                                     .owner_key = "user:ana"});
    must(co_await manager.set_session_title(id, "Mío"));
    must(co_await manager.set_session_metadata(id, "user_state", "seen"));
    must(co_await send(id).finish());

    // Providers belong to the runtime and not to the store, so the restarted one has to be given
    // the model again before it can run a prompt.
    restarted.runtime.providers.register_provider(model.provider());
    co_await restarted.manager.restore_sessions();
    const auto& session = *restarted.manager.find_session(id);
    EXPECT_EQ(session.config.title, "Mío");
    EXPECT_EQ(session.config.max_tool_calls, 7);
    EXPECT_THAT(session.config.tool_settings.allowed_tools, ElementsAre("echo"));
    EXPECT_THAT(session.config.agent.tool_permissions, ElementsAre(Pair("echo", "ask")));
    // The owner and the tag are kept as metadata beside the entries that callers set; the listing
    // below reads the owner back as `owner_key`.
    EXPECT_THAT(session.config.metadata,
                IsSupersetOf({Pair("owner", "user:ana"), Pair("tag", "t1"), Pair("user_state", "seen")}));
    EXPECT_EQ(restarted.manager.list_session_infos().at(0).owner_key, "user:ana");

    EXPECT_EQ(co_await restarted.manager.send_prompt_to_session(id, "Otra"), "Dos");
    // Three messages from before the restart (system, user, assistant) and two from the prompt
    // after it.
    EXPECT_THAT(co_await stored_history(id), SizeIs(5));
}

ASYNC_TEST_F(Manager, ASessionWhoseHistoryCannotBeReadIsNotRestored) {
    model.otherwise(says("Sí"));
    const auto damaged = co_await create();
    const auto whole = co_await create();
    must(co_await send(damaged).finish());
    // Leaves broken JSON in all stored messages. Only `damaged` has had a run that saved any, so
    // `whole` must still be restored.
    tamper("UPDATE messages SET tool_calls = '{'");
    co_await restarted.manager.restore_sessions();

    EXPECT_THAT(restarted.manager.list_session_infos(), ElementsAre(testing::Field(&SessionInfo::id, whole)));
    EXPECT_TRUE(log.contains("Failed to restore sessions: " + damaged + ": ["));
    EXPECT_TRUE(log.contains("Restored 1 sessions from storage"));
}

ASYNC_TEST_F(Manager, DestroyingASessionEndsItsRunAtOnceAndForgetsIt) {
    // The gate of "slow" stays shut, so a deletion that waited for the tool would hang for up to
    // an hour.
    runtime.time_limits.shutdown = 1h;
    model.script({calls("slow")});
    const auto id = co_await create({.owner_key = "user:ana"});
    auto& prompt = send(id);
    co_await prompt.read_until("tool_call");
    auto subscription = bus.subscribe();

    must(co_await manager.destroy_session(id));
    // Deleting again must succeed and announce nothing, as the single "session.destroyed" below
    // shows.
    must(co_await manager.destroy_session(id));
    EXPECT_EQ(co_await prompt.finish(), fail(RuntimeError::internal("Shutdown")));
    Texts published;
    while (const auto event = subscription.try_receive()) {
        published.push_back(outline((*event)->event()));
        EXPECT_EQ((*event)->owner_key(), "user:ana");
    }
    // The run's end is published before the deletion, so a listener never hears from a session
    // already reported as gone.
    EXPECT_THAT(published, ElementsAre("error INTERNAL_ERROR Shutdown", "session.destroyed"));
    EXPECT_EQ(manager.find_session(id), nullptr);
    EXPECT_THAT(must(co_await storage->list_sessions()), IsEmpty());

    const auto not_found = fail(RuntimeError::session_not_found(id));
    auto& late = send(id);
    EXPECT_EQ(co_await late.finish(), not_found);
    EXPECT_THAT(late.events, ElementsAre("error SESSION_NOT_FOUND Session not found"));
    EXPECT_EQ(co_await manager.cancel_session_run(id), not_found);
    EXPECT_EQ(co_await manager.set_session_title(id, "x"), not_found);
    EXPECT_EQ(manager.apply_config_update(id, {}), not_found);
}

ASYNC_TEST_F(Manager, WhatTheStoreRefusesIsNotReportedAsDone) {
    const auto id = co_await create();
    // Set after the creation, as the third trigger would refuse the session itself.
    tamper("CREATE TRIGGER a BEFORE UPDATE OF title ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END;"
           "CREATE TRIGGER b BEFORE DELETE ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END;"
           "CREATE TRIGGER c BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END");

    EXPECT_FALSE(co_await manager.set_session_title(id, "Nuevo"));
    // The live title must stay as it was when the store has refused the new one.
    EXPECT_EQ(manager.find_session(id)->config.title, default_session_title(id));
    EXPECT_FALSE(co_await manager.destroy_session(id));
    EXPECT_TRUE(manager.get_session_info(id));

    // Made beforehand so that its id is known even though the creation fails.
    const SessionConfig unstored = config();
    const auto created = co_await manager.create_session(unstored);
    // "made" does not contain "no", so an unexpected success fails this check too.
    EXPECT_THAT(created ? "made" : created.error().message(), HasSubstr("no"));
    EXPECT_TRUE(log.contains("ERROR persistiendo sesión " + unstored.id));
    EXPECT_FALSE(manager.get_session_info(unstored.id));
    EXPECT_FALSE(manager.find_session(unstored.id));
}

ASYNC_TEST_F(Manager, AMergeReplacesTheLiveHistoryButNotDuringARun) {
    model.script({says("Sí").hold()});
    const auto id = co_await create();

    // The prompt comes while the merge is in the store, and must wait for it.
    auto& prompt = send(id);
    EXPECT_TRUE(co_await merge(id, "Remoto"));
    co_await prompt.read_until("token");
    // The held reply keeps the run going, so this merge is declined; applied, it would pull the
    // history from under the run.
    EXPECT_FALSE(co_await merge(id, "Tarde"));
    model.release();

    must(co_await prompt.finish());
    // Message 0 is the system prompt, so 1 is the merged one: the waiting prompt ran on the merged
    // history and not on what it found when it was sent.
    EXPECT_EQ(model.requests().at(0).body["messages"][1]["content"], "Remoto");
    EXPECT_THAT(co_await stored_history(id), ElementsAre(_, "user: Remoto", "user: Hola", "assistant: Sí"));
    EXPECT_EQ(manager.find_session(id)->config.title, "Remoto");
}

ASYNC_TEST_F(Manager, WithoutAStoreSessionsLiveInMemory) {
    model.script({says("Sí")});
    SessionManager in_memory(runtime, bus, nullptr);
    const auto id = must(co_await in_memory.create_session(config({.provider = "nobody"}))).id;
    // The session could not run with its first provider, so the answer below proves that the
    // update reached the run. The session info goes on naming the model given at creation.
    must(in_memory.apply_config_update(id, {.model = "large", .provider = "scripted"}));

    EXPECT_EQ(co_await in_memory.send_prompt_to_session(id, "Hola"), "Sí");
    EXPECT_EQ(model.requests().at(0).body["model"], "large");
    EXPECT_EQ(in_memory.get_session_info(id)->model, "small");
    EXPECT_TRUE(co_await in_memory.set_session_title(id, "Nuevo"));
    EXPECT_TRUE(co_await in_memory.destroy_session(id));
}

ASYNC_TEST_F(Manager, ASessionsDirectoryIsItsOpenWorkspaceOrTheCurrentFolder) {
    runtime.workspaces.register_workspace("site", to_path("C:\\webs\\site"));
    const auto id = must(co_await manager.create_session(config(), "site")).id;
    EXPECT_EQ(manager.session_directory(id), "C:/webs/site");

    // The folder is looked up at each call and not fixed at creation, so closing the workspace
    // changes the answer for a session that already exists.
    runtime.workspaces.unregister_workspace("site");
    EXPECT_EQ(manager.session_directory(id), to_generic_utf8(must(current_folder())));
}

}  // namespace
}  // namespace orva::test
