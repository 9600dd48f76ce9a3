/*
 * Runs whole agent turns against a scripted model and recording tools, and checks what comes out
 * on each side: the events streamed, the history kept, the requests sent and the tools run. A test
 * scripts the replies, opens a session and awaits a turn, in that order, because a turn addresses
 * the session opened last. Most expectations compare the one-line outlines of events and messages
 * made by the runtime fixture.
 */
#include "runtime/engine.h"

#include "runtime/conversation.h"
#include "runtime/subagent.h"
#include "tests/runtime/runtime_fixture.h"

namespace orva::test {
namespace {

using namespace testing;

class Engine : public RuntimeTest {
protected:
    // Remembers the new id, so a later turn() or history(id) means this session; opening another
    // one redirects them. The reference returned is to the registered session, which lets a test
    // change it between turns.
    SessionState& open(NewSession choices = {}) {
        auto& session = runtime.sessions.register_session(config(std::move(choices)));
        id = session.config.id;
        return session;
    }

    Task<Result<std::string>> turn(ToolMode mode = ToolMode::Automatic, std::string prompt = "Hola") {
        // Nothing reads the channel until the turn has ended, so its capacity must exceed the
        // number of events in any turn tested here.
        auto [sender, receiver] = make_channel<AgentEvent>(10000);
        auto response = co_await run_agent_turn(runtime, {id, std::move(prompt), mode, sender, answers});
        // Keeps events to the latest turn. The done member is not reset, so after a turn without a
        // Done event it still holds the earlier one.
        events.clear();
        while (auto event = receiver.try_receive()) {
            events.push_back(outline(*event));
            // The outline of a Done event shows its response but not its counters, so the event
            // itself is kept for them.
            if (const auto* last = std::get_if<agent_event::Done>(&*event)) done = *last;
        }
        co_return response;
    }

    std::string id;
    // Stays null unless a test sets it, and a null pointer means that nobody can approve a call or
    // supply a result.
    std::shared_ptr<ToolAnswers> answers;
    Texts events;
    agent_event::Done done;
};

ASYNC_TEST_F(Engine, StreamsAReplyAndWritesItBack) {
    model.script({ModelReply().think("Hmm").say("Bue").say("nas").usage(10, 2)});
    const auto& session = open();

    EXPECT_EQ(co_await turn(), "Buenas");
    EXPECT_THAT(events, ElementsAre("thinking Analizando...", "reasoning Hmm", "token Bue", "token nas",
                                    "usage", "done Buenas"));
    EXPECT_THAT(history(id), ElementsAre("system: Be brief.", "user: Hola", "assistant: Buenas"));
    // Reasoning is kept beside the reply, not in its content, which is why the history line above
    // lacks it. The message's 2 tokens are the completion part of the reported usage, and the
    // total is 10 + 2.
    EXPECT_EQ(session.messages.back().reasoning, "Hmm");
    EXPECT_EQ(session.messages.back().tokens, 2);
    EXPECT_EQ(session.status, SessionRunStatus::Completed);
    EXPECT_EQ(done.total_tokens, 12);
    EXPECT_EQ(model.requests().at(0).body["model"], "small");
}

ASYNC_TEST_F(Engine, ATurnNeedsNoEventChannel) {
    model.script({calls("echo"), says("Hecho")});
    open();

    EXPECT_EQ(co_await run_agent_turn(runtime, {.session_id = id, .prompt = "Hola"}), "Hecho");
    // The five are system, user, the assistant's call, the tool's result and the final assistant
    // message.
    EXPECT_THAT(history(id), SizeIs(5));
}

ASYNC_TEST_F(Engine, ALaterTurnKeepsTheSystemMessageAndReplacesTheCounters) {
    model.script({says("Uno").usage(100, 100), says("123456789")});
    auto& session = open();
    co_await turn(ToolMode::Automatic, "1234567890");
    session.config.system_prompt = "Changed";
    co_await turn(ToolMode::Automatic, "1234567");

    EXPECT_THAT(history(id), ElementsAre("system: Be brief.", _, _, "user: 1234567", "assistant: 123456789"));
    // The second reply scripts no usage, so the counts do not come from the script. Had the turns
    // been added up, the first one's 100 and 100 would still be in them.
    EXPECT_EQ(session.prompt_tokens, 4);
    EXPECT_EQ(session.completion_tokens, 2);
    EXPECT_EQ(session.total_tokens, 6);
}

ASYNC_TEST_F(Engine, ComposesTheSystemMessageFromTheAgentsLayers) {
    model.script({says("Sí")});
    // The key must equal the agent id that config() sets. The layers are listed with identity
    // last, yet the message has to start with it, so listing order does not decide. The agent's
    // own prompt also takes the place of the configured "Be brief."
    runtime.agents["coder"] = {
        .id = "coder",
        .system_prompt = "Soy yo.",
        .prompt_composition = {{{layer_config::Context{}, layer_config::Tools{}, layer_config::Identity{}}}}};
    runtime.workspaces.register_workspace("site", "site-root");
    open({.allowed_tools = Texts{"note"}}).workspace_id = "site";
    co_await turn();

    EXPECT_THAT(history(id).at(0), AllOf(StartsWith("system: Soy yo."), HasSubstr("`note`"),
                                         Not(HasSubstr("`echo`")), HasSubstr("`site-root`")));
}

ASYNC_TEST_F(Engine, AnnouncesAllCallsAndThenSeesToEachByPolicy) {
    model.script({calls("echo", {{"text", "uno"}}).call("note").call("slow").call("missing").call("question"),
                  says("Hecho")});
    // Each call meets another rule: slow is registered but not in the allowed list, missing is
    // allowed but not registered, and question runs at once because this turn has no answers
    // object to wait on.
    open({.allowed_tools = Texts{"echo", "note", "missing", "question"},
          .tool_permissions = {{{"echo", "Deny"}, {"note", "denied"}, {"question", "ask"}}}});

    EXPECT_EQ(co_await turn(), "Hecho");
    EXPECT_THAT(events, ElementsAre(_, "usage", "tool_call call_1", "tool_call call_2", "tool_call call_3",
                                    "tool_call call_4", "tool_call call_5", "tool_result call_1 ok uno",
                                    "tool_result call_2 failed Tool 'note' execution denied by agent policy",
                                    "tool_result call_3 failed Tool 'slow' execution denied by agent policy",
                                    "error TOOL_NOT_FOUND Tool 'missing' not found in registry",
                                    "tool_result call_5 ok question ran", "thinking Turno 2 de 20...",
                                    "token Hecho", "usage", "done Hecho"));
    // An unregistered tool yields an error event instead of a tool_result, but the history still
    // needs a tool message for call_4, so that the model sees an outcome for every call it made.
    EXPECT_THAT(history(id), Contains("tool call_4: Error: Tool 'missing' not found in registry"));
    // note is offered although policy refuses it: the allowed list shapes the offer, and the
    // permission is applied when the call is made.
    EXPECT_THAT(offered_tools(0), ElementsAre("echo", "note", "question"));
    EXPECT_THAT(tools_started, ElementsAre("echo", "question"));
    // Only echo and question ran; the two refused calls and the unknown one are not counted.
    EXPECT_EQ(done.tool_calls_count, 2);
}

ASYNC_TEST_F(Engine, PreviewsLongOutputsWithoutSplittingACharacter) {
    // 200 bytes fit the preview exactly. The other text has 199 letters and a two-byte ñ, 201
    // bytes in all; a cut at 200 would fall inside the ñ, so the preview stops at 199. The "201
    // chars" it mentions are bytes, and the history keeps the full output.
    const std::string whole(200, 'a');
    const auto split = std::string(199, 'a') + "ñ";
    model.script({calls("echo", {{"text", whole}}).call("echo", {{"text", split}}), says("")});
    open();
    co_await turn();

    EXPECT_THAT(events, IsSupersetOf({"tool_result call_1 ok " + whole,
                                      "tool_result call_2 ok " + std::string(199, 'a') + "... (201 chars)"}));
    EXPECT_THAT(history(id), Contains("tool call_2: " + split));
}

ASYNC_TEST_F(Engine, GivesUpOnASlowToolAndGoesOn) {
    // The gate is never opened here, so only this limit ends the tool. The expected message says
    // 60s all the same: its figure does not follow the limit set here.
    runtime.time_limits.tool = 10ms;
    model.script({calls("slow"), says("Sigo")});
    open();

    EXPECT_EQ(co_await turn(), "Sigo");
    EXPECT_THAT(events, Contains("error TOOL_TIMEOUT Tool 'slow' timed out after 60s"));
    EXPECT_THAT(history(id), Contains("tool call_1: Error: Tool 'slow' timed out after 60s"));
}

ASYNC_TEST_F(Engine, TellsTheModelWhyAnAnswerNeverCame) {
    runtime.time_limits.tool_answer = 5ms;
    // First the object stays open and unanswered, so both waits run into the 5 ms limit; then it
    // is closed, and the same two calls get the other wording. Call ids start again at call_1 in
    // the second turn, so only the text tells the results apart.
    answers = std::make_shared<ToolAnswers>();
    model.script({calls("echo").call("question"), says(""), calls("echo").call("question"), says("")});
    open({.tool_permissions = {{{"echo", "ask"}}}});
    co_await turn();
    answers->close();
    co_await turn();

    EXPECT_THAT(history(id), IsSupersetOf({"tool call_1: Tool 'echo' confirmation timed out",
                                           "tool call_2: Tool 'question' timed out waiting for user response",
                                           "tool call_1: Tool 'echo' confirmation channel closed",
                                           "tool call_2: Tool 'question' response channel closed"}));
    EXPECT_THAT(tools_started, IsEmpty());
}

ASYNC_TEST_F(Engine, AManualTurnWithoutResultsEndsAndLeavesAHistoryThatServersAccept) {
    runtime.time_limits.tool_answer = 5ms;
    model.script({calls("echo"), calls("note", Json::object(), "later"), says("Bien")});
    auto& session = open();
    // Without an answers object a manual turn ends at once with this text as its response, leaving
    // call_1 in the history without a result. The next turn does the same for the call named
    // later, after waiting 5 ms.
    EXPECT_EQ(co_await turn(ToolMode::Manual), "Manual mode requires a tool result channel");

    answers = std::make_shared<ToolAnswers>();
    EXPECT_EQ(co_await turn(ToolMode::Manual), "Tool execution cancelled or timed out");
    EXPECT_THAT(events, Contains("error TOOL_TIMEOUT Manual tool approval timed out (300s)"));
    EXPECT_EQ(session.status, SessionRunStatus::Completed);

    // Puts a result for call_1 at the end of the history, behind other messages, where it no
    // longer directly follows its call.
    session.messages.push_back(new_tool_message("call_1", "far too late"));
    co_await turn();
    Texts sent;
    const auto request = model.requests().at(2);
    for (const auto& message : request.body["messages"]) {
        // Names a tool message by the call it answers and any other message by its role, so one
        // list shows both order and pairing.
        sent.push_back(message.value("tool_call_id", message["role"].get<std::string>()));
    }
    EXPECT_THAT(sent,
                ElementsAre("system", "user", "assistant", "call_1", "user", "assistant", "later", "user"));
    // The request carries a filled-in result right after each open call, and the late text is not
    // used for call_1. This happens only in what is sent: the history still has a single tool
    // message, the late one.
    EXPECT_EQ(request.body["messages"][3]["content"], "Tool execution cancelled or timed out");
    EXPECT_THAT(history(id), Contains(StartsWith("tool")).Times(1));
}

ASYNC_TEST_F(Engine, WithdrawsTheToolsAtTheLastStep) {
    Texts reviewed;
    runtime.review_turn = [&](auto messages, auto) { reviewed = outline(messages); };
    // The model asks for echo in every reply, even in the last step where no tools are offered.
    // That call still runs, hence two finished tools, but no third request follows.
    model.otherwise(calls("echo"));
    open({.max_tool_calls = 2});

    EXPECT_EQ(co_await turn(), "");
    EXPECT_EQ(model.request_count(), 2);
    EXPECT_THAT(offered_tools(0), SizeIs(4));
    EXPECT_THAT(offered_tools(1), IsEmpty());
    EXPECT_THAT(model.requests().at(1).body["messages"].back()["content"].get<std::string>(),
                AllOf(StartsWith("CRITICAL - MAXIMUM STEPS"), SizeIs(471)));
    EXPECT_THAT(tools_finished, SizeIs(2));
    // The reviewer sees the closing instruction that the model got, but it must not enter the
    // history, where later turns would send it again.
    EXPECT_THAT(reviewed, Contains(HasSubstr("CRITICAL")));
    EXPECT_THAT(history(id), Not(Contains(HasSubstr("CRITICAL"))));

    // With zero steps the model is not asked at all: the request count stays at 2 and only the
    // system and user messages are recorded.
    open({.max_tool_calls = 0});
    EXPECT_EQ(co_await turn(), "");
    EXPECT_EQ(model.request_count(), 2);
    EXPECT_THAT(history(id), ElementsAre("system: Be brief.", "user: Hola"));
}

ASYNC_TEST_F(Engine, StopsOnceTheTokenBudgetIsExceeded) {
    // The first reply brings the total to 39999 + 1 = 40000, which is still within the budget, so
    // a second request follows. Its one token makes 40001 and ends the turn, with an empty
    // response instead of an error result but with the session's status set to Error.
    model.script({calls("echo").usage(39999, 1), calls("echo").usage(1, 0)});
    const auto& session = open();

    EXPECT_EQ(co_await turn(ToolMode::NoTools), "");
    EXPECT_THAT(events, Contains(fmt::format(
                            "error MAX_TOTAL_TOKENS Session '{}' exceeded max_total_tokens (40000)", id)));
    EXPECT_EQ(done.total_tokens, 40001);
    EXPECT_EQ(session.status, SessionRunStatus::Error);
    EXPECT_THAT(offered_tools(0), IsEmpty());
}

ASYNC_TEST_F(Engine, AFailureEndsTheHistoryWithItsText) {
    runtime.review_turn = [](auto, auto) { ADD_FAILURE() << "a failed turn was reviewed"; };
    const Json reported = {{"error", {{"message", "Invalid key"}, {"code", "invalid_api_key"}}}};
    // Three replies serve the three cases that name the scripted provider, in order: an error
    // inside the stream, a refused request and a stream cut after some text. The unknown provider
    // must fail before it uses one up.
    model.script({ModelReply().raw(stream_event(reported)), refuses(401), says("A med").cut()});
    const std::pair<std::string, Matcher<std::string>> cases[] = {
        {"nobody", Eq(R"(No provider 'nobody' registered. Available: ["scripted"])")},
        {"scripted",
         Eq("Provider 'scripted' error: [scripted] invalid_api_key: Invalid key (recoverable: false)")},
        {"scripted", AllOf(StartsWith("Provider 'scripted' error: ["), EndsWith("(recoverable: false)"))},
        {"scripted", AllOf(StartsWith("Stream error: "), Not(HasSubstr("Stream error: Stream error")))},
    };
    for (const auto& [provider, text] : cases) {
        const auto& session = open({.provider = provider});
        const auto response = co_await turn();
        CO_ASSERT(!response);
        EXPECT_THAT(response.error(), text);
        EXPECT_EQ(history(id).back(), "error: " + response.error());
        EXPECT_EQ(session.status, SessionRunStatus::Error);
        // The failure reaches the caller as the turn's result and the history as its last message,
        // but not as an event.
        EXPECT_THAT(events, Not(Contains(AnyOf(StartsWith("done"), StartsWith("error")))));
    }
    // id still names the last case's session: the text that arrived before the cut is kept,
    // between the prompt and the error.
    EXPECT_EQ(history(id).at(2), "assistant: A med");

    id = "unknown";
    EXPECT_EQ(co_await turn(), fail(std::string("Session 'unknown' not found")));
}

ASYNC_TEST_F(Engine, NotesAHistoryThatNeedsCompaction) {
    for (const std::size_t tokens : {108000, 108001}) {
        open({.max_tool_calls = 0}).config.system_prompt = "";
        // The prompts have 431997 and 432001 characters, on either side of a boundary at about
        // four characters per token. The empty system prompt adds no length, though it counts as
        // one of the 2 messages, and zero steps avoid a model request.
        co_await turn(ToolMode::Automatic, std::string(tokens * 4 - 3, 'a'));
        EXPECT_EQ(log.contains("needs compaction (2 msgs, model max=128000)"), tokens > 108000);
    }
}

ASYNC_TEST_F(Engine, ASubagentReportsItsProgressAndLeavesNoSession) {
    model.script({calls("echo"), ModelReply().think("Hmm").say("a", 1000), calls("slow")});
    auto progress = runtime.agent_events.subscribe();
    const auto subagent = config();

    EXPECT_EQ(co_await run_subagent_turn(runtime, subagent, "Busca"), std::string(1000, 'a'));
    while (const auto event = progress.try_receive()) events.push_back(outline(*event));
    // Reasoning, tokens and usage are absent: the bus gets only the stages of a subagent's turn,
    // while the full text is the return value.
    EXPECT_THAT(events, ElementsAre("thinking Analizando...", "tool_call call_1", StartsWith("tool_result"),
                                    StartsWith("thinking"), StartsWith("done")));
    EXPECT_EQ(runtime.sessions.find(subagent.id), nullptr);

    auto abandoned = spawn([&]() -> Task<> { co_await run_subagent_turn(runtime, subagent, "Espera"); });
    // Waits until the tool is running, so that the cancellation interrupts a turn whose session is
    // registered. back() has an element to read because echo ran in the first turn.
    CO_ASSERT(co_await eventually([&] { return tools_started.back() == "slow"; }));
    abandoned.cancel();
    // The spawned lambda refers to locals of this test, so it must have ended before they go; the
    // session is looked up only after that.
    co_await abandoned.join();
    EXPECT_EQ(runtime.sessions.find(subagent.id), nullptr);
}

}  // namespace
}  // namespace orva::test
