/*
 * Plays whole session runs against a scripted model server and an SQLite store, and checks what
 * the request's stream, the event bus, the live history and the stored history show of them. A
 * test scripts the model's replies, creates a session and sends a prompt, which then runs beside
 * the test. It reads the stream up to a chosen event, disturbs the run there with an answer, a
 * cancel, a second prompt or a deletion, and lastly takes the result from `finish`. Because both
 * sides run concurrently, each disturbance first waits for an event or a polled condition that
 * proves how far the run has come.
 */
#include "runtime/session_run.h"
#include "tests/runtime/runtime_fixture.h"

namespace orva::test {
namespace {

using namespace testing;

// The result expected of a request that failed inside the runtime. The stream shows the same
// failure as "error INTERNAL_ERROR" followed by `message`.
auto internal_error(std::string message) {
    return fail(RuntimeError::internal(std::move(message)));
}

class Actor : public SessionTest {
protected:
    /// A session in which "note" needs consent.
    Task<std::string> create_asking() { return create({.tool_permissions = {{{"note", "ask"}}}}); }

    // An answer to an unknown or already settled call must also be accepted without an error,
    // since `must` would fail the test otherwise; several tests below count on that. With
    // `is_error` set, the answer is a refusal.
    Task<> respond(std::string id, std::string call_id, bool is_error, std::string output = "granted") {
        must(co_await manager.respond_to_session_tool_request(id, call_id, output, is_error));
    }
};

ASYNC_TEST_F(Actor, RunsATurnForTheRequestAndTheBusAndSavesIt) {
    // Calls are numbered in the order of the reply, so "echo" becomes call_1 and "missing" call_2.
    // The unknown tool gets a failed result, and the run goes on to its second turn all the same.
    model.script({calls("echo", {{"text", "eco"}}).call("missing").usage(50000, 1), says("Hecho")});
    const auto id = co_await create({.owner_key = "user:ana"});
    // Subscribing after the creation keeps "session.created" out, so that the bus can be compared
    // with the stream event by event below.
    auto subscription = bus.subscribe();
    auto& prompt = send(id);

    EXPECT_EQ(co_await prompt.finish(), "Hecho");
    EXPECT_THAT(prompt.events,
                ElementsAre("thinking Analizando...", "usage", "tool_call call_1", "tool_call call_2",
                            "tool_result call_1 ok eco", "tool_result call_2 failed Tool 'missing' not found",
                            "thinking Turno 2 de 20...", "token Hecho", "usage", "done Hecho"));
    Texts published;
    // Nothing is awaited here: everything must already be on the bus when the request has its
    // result.
    while (const auto event = subscription.try_receive()) {
        published.push_back(outline((*event)->event()));
        EXPECT_EQ((*event)->owner_key(), "user:ana");
    }
    EXPECT_EQ(published, prompt.events);
    EXPECT_THAT(tools_started, ElementsAre("echo"));
    EXPECT_EQ(last_tool_context.session_id, id);
    EXPECT_EQ(last_tool_context.owner_key, "user:ana");

    const auto stored = must(co_await storage->load_session(id));
    EXPECT_EQ(stored.status, "completed");
    // Six messages: the system prompt, the user's, the assistant's with both calls, two tool
    // results and the final answer.
    EXPECT_THAT(outline(stored.messages), AllOf(SizeIs(6), Eq(history(id))));
}

ASYNC_TEST_F(Actor, RefusesWhatThePolicyOrTheAllowedListOrAGuestsKeyForbids) {
    Texts reviewed;
    runtime.review_turn = [&](auto, std::string id) { reviewed.push_back(id); };
    // The number is how many of the fixture's four tools the model is offered. A denied tool stays
    // on offer (4), an allowed list narrows the offer to its own entry (1), and a guest is offered
    // none (0). The model calls "echo" regardless, and each case must end in the same refusal.
    const std::pair<NewSession, std::size_t> cases[] = {
        {{.tool_permissions = {{{"echo", "deny"}}}}, 4},
        {{.allowed_tools = Texts{"note"}, .tool_permissions = {{{"echo", "ask"}}}}, 1},
        {{.owner_key = "guest:"}, 0},
    };
    for (const auto& [choices, offered] : cases) {
        model.script({calls("echo"), says("Vale")});
        auto& prompt = send(co_await create(choices));

        EXPECT_EQ(co_await prompt.finish(), "Vale");
        // One event starting with "tool" means that the refusal came without a "tool_call" and
        // without a "tool.confirm", although the second case sets "echo" to "ask".
        EXPECT_THAT(
            prompt.events,
            AllOf(Contains(StartsWith("tool")).Times(1),
                  Contains("tool_result call_1 failed Tool 'echo' execution denied by agent policy")));
        // Each case makes two requests, one answered with the call and one with "Vale", so the
        // index two back from the count is the case's first.
        EXPECT_THAT(offered_tools(model.request_count() - 2), SizeIs(offered));
    }
    EXPECT_THAT(tools_started, IsEmpty());
    // Three runs finish, yet the review hook is called for two of them.
    EXPECT_THAT(reviewed, SizeIs(2));
}

ASYNC_TEST_F(Actor, MatchesAnswersToTheirCallsWhateverTheirOrder) {
    model.script({calls("note", {{"text", "uno"}}).call("echo", {{"text", "dos"}}).call("note"), says("")});
    const auto id = co_await create_asking();
    auto& prompt = send(id);
    // "echo" needs no consent, so it has run by the time the third call asks for its own; the two
    // "note" calls do not hold it up.
    co_await prompt.read_until("tool.confirm call_3");
    EXPECT_THAT(tools_started, ElementsAre("echo"));

    // The first answer settles a call: the later grant for call_3 changes nothing, and an id that
    // was never asked about touches no waiting call. That leaves call_1 as the one "note" that
    // runs.
    co_await respond(id, "call_3", true);
    co_await respond(id, "call_3", false);
    co_await respond(id, "never_asked", false);
    co_await respond(id, "call_1", false);
    EXPECT_THAT(tools_finished, ElementsAre("echo", "note"));

    must(co_await prompt.finish());
    // The results stand in the order of the calls, although call_3 was answered before call_1.
    EXPECT_THAT(history(id), ElementsAre(_, _, _, "tool call_1: uno", "tool call_2: dos",
                                         "tool call_3: Tool 'note' rejected by user", "assistant: "));
}

ASYNC_TEST_F(Actor, ARefusalThatNamesNoCallRefusesTheOldest) {
    model.script({calls("note").call("note", {{"text", "segunda"}}), says("")});
    const auto id = co_await create_asking();
    auto& prompt = send(id);
    co_await prompt.read_until("tool.confirm call_2");
    // No call has this id, so the refusal falls on the call that has waited longest, call_1. The
    // grant for call_1 that follows comes too late, and call_2 still waits for its own answer.
    co_await respond(id, "permission_denied", true);
    co_await respond(id, "call_1", false);
    co_await respond(id, "call_2", false);

    must(co_await prompt.finish());
    EXPECT_THAT(history(id),
                IsSupersetOf({"tool call_1: Tool 'note' rejected by user", "tool call_2: segunda"}));
    EXPECT_THAT(tools_started, SizeIs(1));
}

ASYNC_TEST_F(Actor, AnAnswerThatComesBeforeItsCallAnswersNothing) {
    model.script({ModelReply().hold().call("echo"), says("")});
    const auto id = co_await create();
    auto& prompt = send(id);
    co_await prompt.read_until("thinking");
    // The reply is held, so call_1 does not exist yet. Were this answer kept for later, the
    // history would show "stale" in place of the tool's own "echo ran".
    co_await respond(id, "call_1", false, "stale");
    model.release();

    must(co_await prompt.finish());
    EXPECT_THAT(history(id), Contains("tool call_1: echo ran"));
}

ASYNC_TEST_F(Actor, AbortsARunWhoseConfirmationNeverComes) {
    // A short limit keeps the test quick. The expected text says 30s whatever the limit is set to.
    runtime.time_limits.confirmation = 20ms;
    model.script({calls("note")});
    const auto id = co_await create_asking();
    auto& prompt = send(id);

    EXPECT_EQ(co_await prompt.finish(), internal_error("Tool confirmation timed out after 30s"));
    EXPECT_EQ(prompt.events.back(), "error INTERNAL_ERROR Tool confirmation timed out after 30s");
    EXPECT_TRUE(log.contains(R"((pending: ["call_1"]) — aborting engine)"));
    EXPECT_EQ(status(id), SessionStatus::Error);

    // The user's decision, once nobody waits for it, is refused and kept nowhere; a tool's late answer is
    // kept.
    const auto late =
        co_await manager.decide_on_tool_call(id, "call_1", "Permission granted by user.", false);
    // The word "kept" stands for an unexpected success, so that a failing check prints something
    // readable without touching the error of a successful result.
    EXPECT_EQ(late ? "kept" : late.error().code(), std::string_view("PERMISSION_NOT_FOUND"));
    co_await respond(id, "call_1", false);
    co_await respond(id, "call_1", true, "no");
    EXPECT_THAT(tools_started, IsEmpty());
    // The aborted run leaves its prompt but not the assistant message with the call. Both late
    // answers are appended in the order they came, the failed one with "Error: " before its text.
    EXPECT_THAT(co_await stored_history(id), ElementsAre("system: Be brief.", "user: Hola",
                                                         "tool call_1: granted", "tool call_1: Error: no"));
}

ASYNC_TEST_F(Actor, EvenADroppedPromptStartsTheConfirmationWindowAgain) {
    runtime.time_limits.confirmation = 200ms;
    // The second prompt may get to run, as explained below, so the model needs a reply for any
    // number of requests.
    model.otherwise(calls("note"));
    const auto id = co_await create_asking();
    auto& first = send(id);
    co_await first.read_until("tool.confirm");
    // This uses up 50 of the 200 ms. If the second prompt did not restart the window, the first
    // run would end about 150 ms after `sent`, and the last check would fail.
    co_await sleep_for(50ms);

    // On a machine so slow that the first run has ended, this one runs instead, and takes as long.
    const auto sent = Clock::now();
    co_await send(id).finish();
    EXPECT_EQ(co_await first.finish(), internal_error("Tool confirmation timed out after 30s"));
    EXPECT_GE(Clock::now() - sent, runtime.time_limits.confirmation);
}

ASYNC_TEST_F(Actor, ACrashedEngineFailsItsRunAndTheSessionGoesOn) {
    model.otherwise(says("Sí"));
    // An exception thrown by the hook ends the engine before it has given a result, which the
    // request must report instead of waiting forever.
    runtime.review_turn = [](auto, auto) { throw std::logic_error("bug"); };
    const auto id = co_await create();
    EXPECT_EQ(co_await send(id).finish(), internal_error("Engine terminated without response"));

    runtime.review_turn = nullptr;
    EXPECT_EQ(co_await send(id).finish(), "Sí");
}

ASYNC_TEST_F(Actor, DoesNotRunCallsThatTheEngineHasGivenUp) {
    runtime.time_limits.tool_answer = 100ms;
    model.script({calls("slow").call("echo")});
    const auto id = co_await create();
    auto& prompt = send(id);
    // The history starts with the system prompt and the user's message; a third entry shows that
    // the engine has stopped waiting for "slow" and moved on.
    CO_ASSERT(co_await eventually([&] { return history(id).size() > 2; }));
    // The gate opens after the engine has given up. Opened sooner, "slow" would answer in time and
    // "echo" would rightly run next. The result below is a plain text and not an error.
    open_gate();

    EXPECT_EQ(co_await prompt.finish(), "Tool execution cancelled or timed out");
    EXPECT_THAT(tools_started, Not(Contains("echo")));
}

ASYNC_TEST_F(Actor, ACancelWaitsForNeitherTheModelNorATool) {
    // Four places where a run can be stuck: before any output, in the middle of a text, in a tool
    // with another call queued behind it, and at a question to the user.
    const std::pair<ModelReply, std::string> cases[] = {
        {ModelReply().hold(), "thinking"},
        {says("Ho").hold(), "token"},
        {calls("slow").call("echo"), "tool_call"},
        {calls("note"), "tool.confirm"},
    };
    const auto id = co_await create_asking();
    for (const auto& [reply, moment] : cases) {
        const auto requests = model.request_count();
        model.script({reply});
        auto& prompt = send(id);
        co_await prompt.read_until(moment);
        // The "thinking" event can come before the request reaches the server, so the count
        // ensures that the cancel meets a request already made.
        CO_ASSERT(co_await eventually([&] { return model.request_count() > requests; }));
        EXPECT_EQ(status(id), SessionStatus::Busy);

        must(co_await manager.cancel_session_run(id));
        // The session must be idle as soon as the cancel returns, before anyone has read the
        // stream to its end.
        EXPECT_EQ(status(id), SessionStatus::Idle);
        EXPECT_EQ(co_await prompt.finish(), internal_error("Cancelled"));
        EXPECT_EQ(prompt.events.back(), "error INTERNAL_ERROR Cancelled");
    }
    // "slow" could now finish, but its run is gone, so `tools_finished` must stay empty. The
    // cancel after it finds no run and must still succeed.
    open_gate();
    must(co_await manager.cancel_session_run(id));
    // Each of the four cancelled runs leaves its prompt and nothing else, not even the "Ho" that
    // had already been streamed.
    EXPECT_THAT(history(id),
                ElementsAre("system: Be brief.", "user: Hola", "user: Hola", "user: Hola", "user: Hola"));
    EXPECT_THAT(tools_started, ElementsAre("slow"));
    EXPECT_THAT(tools_finished, IsEmpty());
}

// The engine then waits inside the request's stream itself, which the cancel or the deletion must end too.
ASYNC_TEST_F(Actor, ACancelOrADeletionEndsARunWhoseReaderHasFallenBehind) {
    std::size_t published = 0;
    // The capture subscribes while the lambda is being made, before the task first runs, so no
    // event can slip by in between.
    const auto listener = spawn([&, subscription = bus.subscribe()]() mutable -> Task<> {
        while (co_await subscription.receive()) ++published;
    });
    for (const bool deleted : {false, true}) {
        model.script({ModelReply().say("a", 1000), says("Otra")});
        const auto id = co_await create();
        published = 0;
        auto& behind = send(id);
        // The stream holds 256 events, so the engine is stuck at the next one.
        CO_ASSERT(co_await eventually([&] { return published > 256; }));

        // A deletion ends the run with "Shutdown", and a new session proves that the runtime still
        // works. After a cancel, the same session must take the next prompt.
        if (deleted) {
            must(co_await manager.destroy_session(id));
            EXPECT_EQ(co_await behind.finish(), internal_error("Shutdown"));
            EXPECT_EQ(co_await send(co_await create()).finish(), "Otra");
        } else {
            must(co_await manager.cancel_session_run(id));
            EXPECT_EQ(co_await behind.finish(), internal_error("Cancelled"));
            EXPECT_EQ(co_await send(id).finish(), "Otra");
        }
    }
}

// The engine may go on for a moment before the abort reaches it: here its reader makes room just before.
ASYNC_TEST_F(Actor, AnAbortedRunPublishesNothingMore) {
    std::size_t published = 0;
    const auto listener = spawn([&, subscription = bus.subscribe()]() mutable -> Task<> {
        while (co_await subscription.receive()) ++published;
    });
    model.script({ModelReply().say("a", 1000)});
    const auto id = co_await create();
    // A small channel of the test's own replaces the request's usual stream. Once more than 16
    // events are on the bus, the run is stuck at a full channel.
    constexpr std::size_t room = 16;
    auto [events, reader] = make_channel<DomainEvent>(room);
    SessionRun run(runtime, bus,
                   std::make_shared<RequestStream>(id, events, runtime.time_limits.stalled_reader),
                   {.session_id = id}, {.prompt = "Hola"});
    const auto relay = spawn(run.relay());
    CO_ASSERT(co_await eventually([&] { return published > room; }));
    // The run waits for its reader now; what it published before reaches the listener meanwhile.
    co_await sleep_for(20ms);

    const auto before = published;
    // Taking one event frees a place for the waiting engine, and the abort follows with no
    // suspension between, so the engine wakes to both at once. An await here would let it publish
    // another event rightly.
    reader.try_receive();
    run.abort("Cancelled");
    co_await relay.join();
    co_await sleep_for(20ms);
    EXPECT_EQ(published, before);
    EXPECT_EQ(run.take_outcome(), fail(std::string("Cancelled")));
}

ASYNC_TEST_F(Actor, DropsAPromptDuringARunButTakesOneRightAfterIt) {
    model.script({says("Uno").hold(), says("Dos")});
    const auto id = co_await create();
    auto& first = send(id);
    // The held reply keeps the first run open while the second prompt arrives.
    co_await first.read_until("token");

    auto& dropped = send(id);
    EXPECT_EQ(co_await dropped.finish(), internal_error("Session is busy"));
    EXPECT_THAT(dropped.events, ElementsAre("error INTERNAL_ERROR Session is busy"));
    EXPECT_TRUE(log.contains("comando descartado"));

    model.release();
    co_await first.read_until("done");
    // Sent after "done" has been read but before the first request has been finished: a session
    // that stayed busy until then would drop this prompt.
    EXPECT_EQ(co_await send(id).finish(), "Dos");
    EXPECT_EQ(co_await first.finish(), "Uno");
}

ASYNC_TEST_F(Actor, AClientThatLeavesCancelsOnlyItsOwnRun) {
    model.script({says("Ho").hold()});
    const auto id = co_await create();
    auto& gone_before = send(id);
    // There is no await since `send`, so the reader is gone before the request has begun. The run
    // must then end without asking the model, which leaves the scripted reply for the next prompt.
    gone_before.stream.reset();
    EXPECT_EQ(co_await gone_before.finish(), internal_error("Cancelled"));
    EXPECT_EQ(model.request_count(), 0);

    auto& running = send(id);
    co_await running.read_until("token");
    // The reader is still there, so this call must leave the run alone; after the reset below, the
    // same call ends it.
    must(co_await manager.cancel_abandoned_run(id));
    EXPECT_EQ(status(id), SessionStatus::Busy);

    running.stream.reset();
    must(co_await manager.cancel_abandoned_run(id));
    EXPECT_EQ(co_await running.finish(), internal_error("Cancelled"));
}

ASYNC_TEST_F(Actor, AFastModelLosesNothingOnASlowReaderOrOnTheBus) {
    model.script({ModelReply().say("a", 3000)});
    const auto id = co_await create();
    std::size_t published = 0;
    const auto listener = spawn([&, subscription = bus.subscribe()]() mutable -> Task<> {
        while (co_await subscription.receive()) ++published;
    });
    auto& prompt = send(id);
    while (const auto event = co_await prompt.stream->receive()) {
        prompt.events.push_back(outline(*event));
        // The pauses let the stream fill up, so the engine has to wait for room instead of
        // dropping events.
        if (prompt.events.size() % 500 == 0) co_await sleep_for(20ms);
    }

    EXPECT_THAT(prompt.events, Contains("token a").Times(3000));
    EXPECT_EQ(published, prompt.events.size());
}

// Such a reader is busy elsewhere for a turn of the loop after each take, as with a write to its client, so
// the bus must be given far less than it keeps between two takes, also when the model sends all at once.
ASYNC_TEST_F(Actor, AReaderOfTheBusThatKeepsUpGetsAllOfABurst) {
    // Three times what the bus keeps for a subscriber: everything can arrive only if the listener
    // gets its turn while the burst is still being published.
    constexpr std::size_t burst = 3 * EventBus::capacity;
    std::string bytes;
    for (std::size_t token = 0; token < burst; ++token)
        bytes += stream_event(delta_event({{"content", "a"}}));
    bytes += stream_event(delta_event(Json::object(), "stop")) + "data: [DONE]\n\n";

    std::size_t tokens = 0;
    std::size_t most_at_once = 0;
    std::uint64_t lost = 0;
    const auto listener = spawn([&, subscription = bus.subscribe()]() mutable -> Task<> {
        while (auto received = co_await subscription.receive()) {
            std::size_t taken = 0;
            // Takes all that has piled up since the last turn, which makes `taken` the size of the
            // backlog.
            do {
                ++taken;
                lost += subscription.take_lost();
                if (outline((*received)->event()) == "token a") ++tokens;
            } while ((received = subscription.try_receive()));
            most_at_once = std::max(most_at_once, taken);
            co_await yield_now();
        }
    });
    // The direct call hands no stream to the caller, so the bus must be paced there too, without a
    // reader that slows the engine.
    for (const bool with_stream : {false, true}) {
        model.script({ModelReply().raw(bytes)});
        const auto id = co_await create();
        tokens = 0;
        most_at_once = 0;
        if (with_stream) {
            EXPECT_EQ(co_await send(id).finish(), std::string(burst, 'a'));
        } else {
            EXPECT_EQ(co_await manager.send_prompt_to_session(id, "Hola"), std::string(burst, 'a'));
        }
        EXPECT_EQ(tokens, burst) << with_stream;
        EXPECT_EQ(lost, 0u) << with_stream;
        EXPECT_LE(most_at_once, EventBus::capacity / 4) << with_stream;
    }
}

ASYNC_TEST_F(Actor, AReaderThatHasStoppedIsLeftBehindWithTheNewestEvents) {
    runtime.time_limits.stalled_reader = 10ms;
    model.script({ModelReply().say("a", 1000)});
    auto& prompt = send(co_await create());
    // Waits for the run without reading; `finish` would empty the stream and the reader would not
    // be stalled.
    co_await prompt.task.join();

    EXPECT_EQ(co_await prompt.finish(), std::string(1000, 'a'));
    EXPECT_THAT(prompt.events, SizeIs(256));
    EXPECT_THAT(prompt.events.back(), StartsWith("done"));
    // The run makes 1003 events: "thinking", 1000 tokens, "usage" and "done". The stream keeps the
    // newest 256, so 1003 - 256 = 747 are lost, while the result above still holds the whole text.
    EXPECT_TRUE(log.contains("lagged 747 engine events (slow consumer)"));
}

// The history and the status are written in one transaction, which must not lose the first to the second.
ASYNC_TEST_F(Actor, AStatusThatIsRefusedLeavesTheSavedMessages) {
    model.script({says("Hecho")});
    const auto id = co_await create();
    // In SQLite, RAISE(ABORT) undoes the failing statement but leaves the transaction open, so the
    // messages written before it can still be committed.
    tamper(
        "CREATE TRIGGER stuck BEFORE UPDATE OF status ON sessions BEGIN SELECT RAISE(ABORT, 'stuck'); END");
    auto& prompt = send(id);

    const auto result = co_await prompt.finish();
    CO_ASSERT(!result);
    EXPECT_THAT(result.error().detail, StartsWith("failed to persist session status for " + id + ": ["));
    EXPECT_THAT(outline(must(co_await storage->load_session(id)).messages),
                AllOf(SizeIs(3), Eq(history(id))));
}

ASYNC_TEST_F(Actor, ReportsAFailedRunAndAFailedSaveOnceEach) {
    const auto id = co_await create({.provider = "nobody"});
    tamper("CREATE TRIGGER full BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'full'); END");
    auto subscription = bus.subscribe();
    auto& prompt = send(id);

    const auto result = co_await prompt.finish();
    CO_ASSERT(!result);
    // The run fails for want of a provider and then the save fails as well. The request returns
    // the later failure, while the stream reports both in order.
    EXPECT_THAT(result.error().detail, StartsWith("failed to replace messages for session " + id + ": ["));
    EXPECT_THAT(prompt.events, ElementsAre(_, StartsWith("error INTERNAL_ERROR No provider 'nobody'"),
                                           "error INTERNAL_ERROR " + result.error().detail));
    EXPECT_TRUE(log.contains("persist failed for session " + id));
    // Skips the opening event, which the stream check above matches with `_`, so the next one is
    // the run's own error.
    subscription.try_receive();
    EXPECT_EQ(outline(must(subscription.try_receive())->event()), prompt.events.at(1));
}

ASYNC_TEST_F(Actor, AListOfMessagesReplacesTheHistoryAndRunsEachToolOnce) {
    model.script({says("Antes"), calls("echo").call("note").call("question"), says("Fin")});
    const auto id = co_await create_asking();
    must(co_await manager.send_prompt_to_session(id, "Olvida esto"));

    // The list and the new system prompt replace all that came before, including "Olvida esto" and
    // its answer. Automatic mode still asks for "note", whose permission is "ask".
    auto& prompt = send(id, {.messages = {new_user_message("Uno"), new_user_message("Dos")},
                             .system = "Otro",
                             .tool_mode = ToolMode::Automatic});
    co_await prompt.read_until("tool.confirm");
    co_await respond(id, "call_2", false);

    EXPECT_EQ(co_await prompt.finish(), "Fin");
    EXPECT_THAT(prompt.events, Contains(StartsWith("tool.confirm")).Times(1));
    EXPECT_THAT(tools_started, ElementsAre("echo", "note", "question"));
    // The four unnamed entries are the assistant's message with its three calls and one result for
    // each.
    EXPECT_THAT(history(id),
                ElementsAre("system: Otro", "user: Uno", "user: Dos", _, _, _, _, "assistant: Fin"));
}

ASYNC_TEST_F(Actor, ACompactionDuringARunOutlastsItsWriteBack) {
    model.script({says("Uno"), calls("slow"), says("Dos")});
    const auto id = co_await create();
    must(co_await send(id).finish());
    auto& prompt = send(id, "Compacta");
    co_await prompt.read_until("tool_call");
    // "slow" holds the run open while the first two messages, the system prompt and "user: Hola",
    // give way to the summary. A run that wrote back its own earlier copy would bring them back.
    runtime.sessions.compact_history(id, 2, new_system_message("Resumen"));
    open_gate();

    must(co_await prompt.finish());
    EXPECT_THAT(co_await stored_history(id),
                ElementsAre("system: Resumen", "assistant: Uno", "user: Compacta", _, _, "assistant: Dos"));
}

}  // namespace
}  // namespace orva::test
