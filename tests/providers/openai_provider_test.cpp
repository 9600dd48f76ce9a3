#include "providers/openai_provider.h"

#include "platform/system.h"
#include "support/log.h"
#include "support/time.h"
#include "tests/support/async_test.h"
#include "tests/support/model_server.h"

namespace orva::test {
namespace {

using namespace chat_event;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::Field;
using testing::StartsWith;
using testing::VariantWith;
using Events = std::vector<ChatStreamEvent>;

const ChatRequest hello{.model = "m", .messages = {Message{.content = "Hola"}}};

Task<Events> drain(ChatStream stream) {
    Events events;
    while (auto event = co_await stream.receive()) events.push_back(*std::move(event));
    co_return events;
}

Task<AgentError> failure_of(OpenAiSettings settings) {
    const auto reply = co_await OpenAiProvider(std::move(settings)).chat(hello);
    co_return reply ? AgentError{.code = "no failure"} : reply.error();
}

TEST(OpenAiProvider, DerivesItsEndpoint) {
    EXPECT_EQ(chat_completions_endpoint(std::nullopt), "https://api.openai.com/v1/chat/completions");
    for (const auto* base : {"http://h/v1", "http://h/v1//", "http://h/v1/chat/completions/"}) {
        EXPECT_EQ(chat_completions_endpoint(base), "http://h/v1/chat/completions");
    }
}

ASYNC_TEST(OpenAiProvider, SendsTheConversationInTheProtocolsForm) {
    ModelServer model{says("a"), says("b")};
    const ChatRequest request{
        .model = "big",
        .messages = {{.role = Role::Error, .content = "e", .reasoning = "private", .tokens = 3},
                     {.role = Role::Assistant, .tool_calls = {{ToolCall{"1", "t", {{"b", 1}, {"a", 2}}}}}},
                     {.role = Role::Tool, .content = "r", .tool_call_id = "1"},
                     {.role = Role::System, .tool_calls = std::vector<ToolCall>()}},
        .tools = {{"t", "d", {{"type", "object"}}}},
        .temperature = 0.7F,
        .max_tokens = 9};
    must(co_await model.provider()->chat(request));
    must(co_await model.provider()->chat_stream(hello));

    const auto sent = model.requests();
    EXPECT_EQ(sent.at(0).path, "/v1/chat/completions");
    EXPECT_EQ(sent.at(0).headers.find("Authorization"), "Bearer test-key");
    EXPECT_EQ(sent.at(0).headers.find("Content-Type"), "application/json");
    EXPECT_EQ(sent.at(0).body, must(parse_json(R"({
        "model": "big", "stream": false, "temperature": 0.7, "max_tokens": 9,
        "tools": [{"type": "function",
                   "function": {"name": "t", "description": "d", "parameters": {"type": "object"}}}],
        "messages": [
            {"role": "user", "content": "e"},
            {"role": "assistant", "content": "", "tool_calls": [
                {"id": "1", "type": "function", "function": {"name": "t", "arguments": "{\"a\":2,\"b\":1}"}}]},
            {"role": "tool", "content": "r", "tool_call_id": "1"},
            {"role": "system", "content": "", "tool_calls": []}]})")));
    EXPECT_EQ(sent.at(1).headers.find("Accept"), "text/event-stream");
    EXPECT_EQ(to_text(sent.at(1).body),
              R"({"messages":[{"content":"Hola","role":"user"}],"model":"m","stream":true})");
}

ASYNC_TEST(OpenAiProvider, ReadsAWholeReplyAndSkipsMalformedCalls) {
    ModelServer model{says("Voy").think("unread").call("read", {{"path", "a"}}).usage(7, 2),
                      ModelReply().raw(R"({"choices":[{"message":{"content":null,"tool_calls":[
                          {"id":"1","function":{"name":"t","arguments":"{"}},
                          {"id":"2","function":{"name":"t","arguments":{}}},
                          {"function":{"name":"t","arguments":"{}"}}]}}]})")};

    const auto full = must(co_await model.provider()->chat(hello));
    EXPECT_EQ(full.message, (Message{.role = Role::Assistant,
                                     .content = "Voy",
                                     .tool_calls = {{ToolCall{"call_1", "read", {{"path", "a"}}}}},
                                     .tokens = 2}));
    EXPECT_EQ(full.usage, (TokenUsage{7, 2}));

    const auto bare = must(co_await model.provider()->chat(hello));
    EXPECT_EQ(bare.message, (Message{.role = Role::Assistant, .tokens = 0}));
}

// A server that ignores the wish for a stream answers as it would a plain call.
ASYNC_TEST(OpenAiProvider, AStreamedRequestAnsweredInOneBodyIsReadAsAPlainCallIs) {
    const std::string refused = R"({"error": {"message": "Incorrect API key", "code": "invalid_api_key"}})";
    const std::pair<ModelReply, Events> cases[] = {
        {says("Voy").think("unread").call("read", {{"path", "a"}}).usage(7, 2).whole(),
         {Token{"Voy"}, ToolCall{"call_1", "read", {{"path", "a"}}}, Usage{7, 2}, Done{}}},
        {ModelReply().raw(refused).type("application/json"),
         {Error{"Incorrect API key", "invalid_api_key"}, Done{}}},
        {says("Ho").type("Text/Event-Stream; charset=utf-8"), {Token{"Ho"}, Done{}}},
        // Events under another label are still read, once they have all come.
        {says("Ho").type("text/plain"), {Token{"Ho"}, Done{}}},
    };
    for (const auto& [reply, events] : cases) {
        ModelServer model{reply};
        EXPECT_EQ(co_await drain(must(co_await model.provider()->chat_stream(hello))), events);
    }

    ModelServer model{ModelReply().raw(R"({"choices": []})").type("application/json")};
    const auto missing = co_await model.provider()->chat_stream(hello);
    CO_ASSERT(!missing);
    EXPECT_EQ(missing.error(),
              (AgentError{"scripted", "MISSING_MESSAGE", "Response missing 'choices[0].message'", false}));
    EXPECT_EQ(model.request_count(), 1u);

    // Neither a completion nor events: a page, say, which is no empty answer.
    ModelServer page;
    page.otherwise(ModelReply().raw("<p>Hola</p>").type("text/html"));
    const auto unread = co_await page.provider()->chat_stream(hello);
    CO_ASSERT(!unread);
    EXPECT_EQ(unread.error().code, "PARSE_ERROR");
    EXPECT_THAT(unread.error().message,
                AllOf(StartsWith("Failed to parse JSON (status 200 OK): "), EndsWith(" | Raw: <p>Hola</p>")));
    EXPECT_EQ(page.request_count(), 3u);
}

ASYNC_TEST(OpenAiProvider, RepeatsOnlyWhatMayPassAndReportsTheLastFailure) {
    const struct {
        ModelReply reply;
        std::size_t attempts;
        AgentError error;
    } cases[] = {
        {refuses(429), 3, {"scripted", "RATE_LIMITED", "Rate limited by API", true}},
        {refuses(503), 3, {"scripted", "HTTP_503", "Server error: 503 Service Unavailable", true}},
        {refuses(599), 3, {"scripted", "HTTP_599", "Server error: 599 <unknown status code>", true}},
        {refuses(404, "no such model"), 1, {"scripted", "HTTP_404", "no such model", false}},
        {refuses(401, "bad").cut(), 1, {"scripted", "HTTP_401", "Unknown error", false}},
        {ModelReply().raw(R"({"choices":[]})"),
         1,
         {"scripted", "MISSING_MESSAGE", "Response missing 'choices[0].message'", false}},
    };
    for (const auto& [reply, attempts, error] : cases) {
        ModelServer model;
        model.otherwise(reply);
        EXPECT_EQ(co_await failure_of(model.settings()), error);
        EXPECT_EQ(model.request_count(), attempts) << error.code;
    }

    ModelServer model{refuses(500), refuses(429), ModelReply().raw(std::string(499, 'x') + "ñ" + "tail")};
    const auto error = co_await failure_of(model.settings());
    EXPECT_EQ(error.code, "PARSE_ERROR");
    EXPECT_FALSE(error.recoverable);
    EXPECT_THAT(error.message, AllOf(StartsWith("Failed to parse JSON (status 200 OK): "),
                                     EndsWith(" | Raw: " + std::string(499, 'x') + "... (505 total chars)")));
}

TEST(AgentError, HasATextForm) {
    EXPECT_EQ(fmt::format("{}", AgentError{"groq", "HTTP_404", "gone", false}),
              "[groq] HTTP_404: gone (recoverable: false)");
}

ASYNC_TEST(OpenAiProvider, WaitsBetweenAttemptsUntilOneSucceeds) {
    ModelServer model{ModelReply().raw("<html>"), refuses(502), says("Hola")};
    auto settings = model.settings();
    settings.retry_delays = {30ms, 60ms};
    const auto start = Clock::now();
    EXPECT_EQ(must(co_await OpenAiProvider(settings).chat(hello)).message.content, "Hola");
    EXPECT_GE(Clock::now() - start, 90ms);
}

ASYNC_TEST(OpenAiProvider, ANetworkFailureIsRecoverableUnlessTheRequestIsAtFault) {
    ModelServer model;
    model.otherwise(ModelReply().hold());
    const auto with = [&](auto OpenAiSettings::* setting, auto value) {
        auto settings = model.settings();
        settings.*setting = value;
        return settings;
    };
    const std::pair<OpenAiSettings, bool> cases[] = {
        {with(&OpenAiSettings::timeout, 20ms), true},
        {with(&OpenAiSettings::base_url, "http://127.0.0.1:1"), true},
        {with(&OpenAiSettings::base_url, ""), false},
        {with(&OpenAiSettings::api_key, "secret\r\nX: y"), false},
    };
    for (const auto& [settings, recoverable] : cases) {
        const auto error = co_await failure_of(settings);
        EXPECT_EQ(error.code, "NETWORK_ERROR");
        EXPECT_EQ(error.recoverable, recoverable) << error.message;
        EXPECT_THAT(error.message, AllOf(StartsWith("Request failed: "), Not(testing::HasSubstr("secret"))));
    }
}

ASYNC_TEST(OpenAiProvider, ACallOutlivesItsProviderAndStreamsAsTheReplyIsWritten) {
    const LogCapture log;
    ModelServer model{refuses(503), says("Ho").hold().think("mm").call("t").usage(5, 3)};
    auto call = model.provider()->chat_stream(hello);
    auto stream = must(co_await std::move(call));
    EXPECT_EQ(co_await stream.receive(), ChatStreamEvent(Token{"Ho"}));

    model.release();
    EXPECT_EQ(co_await drain(std::move(stream)),
              (Events{Reasoning{"mm"}, Usage{5, 3}, ToolCall{"call_1", "t", Json::object()}, Done{}}));
    EXPECT_TRUE(log.contains("[openai] Stream usage: prompt=5, completion=3"));
    EXPECT_FALSE(log.contains("[openai] No usage data in stream event"));
}

ASYNC_TEST(OpenAiProvider, NotesTheUsageOfAReplyOnce) {
    const std::pair<ModelReply, std::string> cases[] = {
        {says("a").say("b", 20), "[openai] No usage data in stream event"},
        {says("a").usage(5, 1).say("b").usage(5, 2), "[openai] Stream usage: prompt=5, completion=2"},
    };
    for (const auto& [reply, line] : cases) {
        const LogCapture log;
        ModelServer model{reply};
        co_await drain(must(co_await model.provider()->chat_stream(hello)));
        EXPECT_THAT(log.lines(), ElementsAre(line));
    }
}

ASYNC_TEST(OpenAiProvider, ABrokenOrOverlongStreamEndsInAnErrorAndIsNotRepeated) {
    ModelServer model{says("a").call("lost").cut(), says("a").hold()};
    auto settings = model.settings();
    settings.timeout = 1s;
    for (std::size_t requests = 1; requests <= 2; ++requests) {
        EXPECT_THAT(co_await drain(must(co_await OpenAiProvider(settings).chat_stream(hello))),
                    ElementsAre(ChatStreamEvent(Token{"a"}),
                                VariantWith<Error>(Field(&Error::message, StartsWith("Stream error: "))),
                                ChatStreamEvent(Done{})));
        EXPECT_EQ(model.request_count(), requests);
    }
}

ASYNC_TEST(OpenAiProvider, AStreamEndsAfterASilenceOrItsWholeBoundButNotWhileItFlows) {
    ModelServer model{ModelReply().say("a", 12).paced(100ms), says("a").hold(), ModelReply().hold(),
                      ModelReply().say("a", 30).paced(100ms)};
    auto settings = model.settings();
    settings.timeout = 500ms;
    settings.retry_delays = {};
    const OpenAiProvider provider(settings);
    Events whole(12, Token{"a"});
    whole.emplace_back(Done{});
    EXPECT_EQ(co_await drain(must(co_await provider.chat_stream(hello))), whole);

    const Stopwatch silent;
    EXPECT_THAT(co_await drain(must(co_await provider.chat_stream(hello))),
                ElementsAre(ChatStreamEvent(Token{"a"}),
                            VariantWith<Error>(Field(&Error::message, StartsWith("Stream error: "))),
                            ChatStreamEvent(Done{})));
    EXPECT_EQ((co_await provider.chat_stream(hello)).error().code, "NETWORK_ERROR");
    EXPECT_LT(silent.elapsed(), 3s);

    settings.stream_timeout = 1500ms;
    const auto events = co_await drain(must(co_await OpenAiProvider(settings).chat_stream(hello)));
    CO_ASSERT(events.size() >= 2);
    EXPECT_LT(events.size(), 25u);
    EXPECT_THAT(events.end()[-2], VariantWith<Error>(Field(&Error::message, StartsWith("Stream error: "))));
}

ASYNC_TEST(OpenAiProvider, AStreamThatNobodyReceivesIsAbandonedAtOnce) {
    ModelServer model{says("Ho").hold().say("la")};
    auto stream = must(co_await model.provider()->chat_stream(hello));
    EXPECT_EQ(co_await stream.receive(), ChatStreamEvent(Token{"Ho"}));
    CO_ASSERT_EQ(model.open_replies(), 1u);
    {
        const auto gone = std::move(stream);
    }
    EXPECT_TRUE(co_await eventually([&] { return model.open_replies() == 0; }, 2s));
}

ASYNC_TEST(OpenAiProvider, HundredsOfStreamsRunAtOnceAndLoseNothing) {
    // Under Wine, every wait costs several calls to its server for each open socket.
    constexpr std::size_t count = operating_system == OperatingSystem::Windows ? 100 : 500;
    const LogCapture quiet;
    ModelServer model;
    model.otherwise(says("a").hold().say("b", 3));
    std::vector<ChatStream> streams;
    for (std::size_t i = 0; i < count; ++i)
        streams.push_back(must(co_await model.provider()->chat_stream(hello)));
    EXPECT_EQ(model.open_replies(), count);

    for (std::size_t i = 0; i < count; ++i) model.release();
    for (ChatStream& stream : streams) {
        CO_ASSERT_EQ(co_await drain(std::move(stream)),
                     (Events{Token{"a"}, Token{"b"}, Token{"b"}, Token{"b"}, Done{}}));
    }
}

}  // namespace
}  // namespace orva::test
