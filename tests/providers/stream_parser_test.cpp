#include "providers/stream_parser.h"

#include <gmock/gmock.h>

#include "tests/support/model_reply.h"

namespace orva::test {
namespace {

using namespace chat_event;
using Events = std::vector<ChatStreamEvent>;

const std::string done = "data: [DONE]\n\n";

std::string token(const std::string& text) {
    return stream_event(delta_event({{"content", text}}));
}

std::string fragment(Json index, const std::string& id, const std::string& name,
                     const std::string& arguments) {
    const Json call = {
        {"index", index}, {"id", id}, {"function", {{"name", name}, {"arguments", arguments}}}};
    return stream_event(delta_event({{"tool_calls", Json::array({call})}}));
}

std::string finish(const char* reason) {
    return stream_event(delta_event(Json::object(), reason));
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

Events parse_in_pieces(std::string_view body, std::size_t piece_size) {
    StreamParser parser;
    Events events;
    for (std::size_t at = 0; at < body.size(); at += piece_size) {
        std::ranges::move(parser.feed(body.substr(at, piece_size)), std::back_inserter(events));
    }
    std::ranges::move(parser.finish(), std::back_inserter(events));
    return events;
}

TEST(StreamParser, GivesTheSameEventsHoweverTheBytesAreCut) {
    const std::string read_call = fragment(0, "a", "read", R"({"path":)") + fragment(0, "", "", R"("año"})");
    const ToolCall read{"a", "read", {{"path", "año"}}};
    Json beside_choice = delta_event({{"content", ""}}, "error");
    beside_choice["error"] = {{"message", "Provider disconnected"}, {"code", "server_error"}};
    const struct {
        const char* name;
        std::string body;
        Events expected;
    } cases[] = {
        {"text",
         token("¿Qué") + token(" 😀?") + token("") + done,
         {Token{"¿Qué"}, Token{" 😀?"}, Token{""}, Done{}}},
        {"noise",
         ": ping\r\n\r\nevent: x\ndata:" + token("no").substr(6) + "data: {broken\ndata: 7\n" +
             stream_event({{"error", nullptr}}) + token("sí") + "data: [DONE]\r\n" + token("late"),
         {Token{"no"}, Token{"sí"}, Done{}}},
        {"fields without a blank",
         "event:delta\nid:1\ndata:" + token("Hi").substr(6) + "data:" + token(" there").substr(6) +
             "data:" + finish("stop").substr(6) + "data:[DONE]\n",
         {Token{"Hi"}, Token{" there"}, Done{}}},
        {"a blank beyond the first", "data:  [DONE]\n" + token("a") + done, {Token{"a"}, Done{}}},
        {"text ended by its reason", token("Hi") + finish("stop"), {Token{"Hi"}, Done{}}},
        {"text cut short",
         token("Hi"),
         {Token{"Hi"}, Error{"Stream error: reply ended before it was finished"}, Done{}}},
        {"no body", "", {Error{"Stream error: reply ended without any event"}, Done{}}},
        {"a page",
         "<!doctype html>\n<p>data: none</p>\n",
         {Error{"Stream error: reply ended without any event"}, Done{}}},
        {"invalid bytes",
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\xFF\"}}]}\n" + done,
         {Token{"a\uFFFD"}, Done{}}},
        {"order within an event",
         R"(data: {"usage":{"prompt_tokens":3,"completion_tokens":-1},"choices":[{"finish_reason":"tool_calls",)"
         R"("delta":{"tool_calls":[{"id":"a"}],"reasoning_content":"r","content":"c"}}]})",
         {Token{"c"}, Reasoning{"r"}, ToolCall{"a", "", nullptr}, Usage{3, 0}, Done{}}},
        {"null usage", stream_event({{"usage", nullptr}}) + done, {Done{}}},
        {"call ended by its reason",
         read_call + finish("tool_calls") + token("x") + done,
         {read, Token{"x"}, Done{}}},
        {"call ended by the marker", read_call + done, {read, Done{}}},
        {"call ended by the body", read_call + finish("stop"), {read, Done{}}},
        {"call cut short", read_call, {Error{"Stream error: reply ended inside a tool call"}, Done{}}},
        {"failure reported by the server",
         token("Ho") + fragment(0, "a", "t", "{}") +
             stream_event({{"error", {{"message", "Invalid key"}, {"code", "invalid_api_key"}}}}) +
             token("la"),
         {Token{"Ho"}, Error{"Invalid key", "invalid_api_key"}, Done{}}},
        {"failure with a number for its code",
         stream_event({{"error", {{"message", "Overloaded"}, {"code", 529}}}}),
         {Error{"Overloaded", "529"}, Done{}}},
        {"failure without a code or a message",
         stream_event({{"error", {{"type", "server_error"}}}}),
         {Error{R"({"type":"server_error"})", "STREAM_ERROR"}, Done{}}},
        {"failure as a text",
         token("Ho") + stream_event({{"error", "Invalid key"}}),
         {Token{"Ho"}, Error{"Invalid key", "STREAM_ERROR"}, Done{}}},
        {"failure beside a last choice",
         token("Ho") + stream_event(beside_choice),
         {Token{"Ho"}, Error{"Provider disconnected", "server_error"}, Done{}}},
        {"empty error beside choices",
         stream_event({{"error", Json::object()}, {"choices", Json::array()}}) +
             stream_event({{"error", ""}, {"choices", Json::array()}}) + done,
         {Done{}}},
        {"second batch",
         read_call + finish("tool_calls") + fragment(0, "b", "glob", "1") + done,
         {read, ToolCall{"b", "glob", 1}, Done{}}},
        {"sparse and interleaved indices",
         fragment(4'000'000'000'000, "z", "last", "1") + fragment(1, "y", "first", "2") +
             fragment(4'000'000'000'000, "", "", "0") + done,
         {ToolCall{"y", "first", 2}, ToolCall{"z", "last", 10}, Done{}}},
        {"unusable arguments",
         fragment(0, "a", "t", "{") + fragment(1, "b", "t", nested(122)) +
             fragment(2, "c", "t", nested(121)) + done,
         {ToolCall{"a", "t", nullptr}, ToolCall{"b", "t", nullptr},
          ToolCall{"c", "t", *parse_json(nested(121))}, Done{}}},
    };
    for (const auto& [name, body, expected] : cases) {
        for (const std::size_t piece_size : {1u, 2u, 7u, 64u, 100'000u}) {
            EXPECT_EQ(parse_in_pieces(body, piece_size), expected) << name << ", in pieces of " << piece_size;
        }
    }
}

TEST(StreamParser, AFailureLosesUnfinishedCallsAndEndsTheReplyOnce) {
    StreamParser parser;
    EXPECT_EQ(parser.feed(fragment(0, "a", "read", "{}")), Events{});
    EXPECT_EQ(parser.abort("reset"), (Events{Error{"Stream error: reset"}, Done{}}));
    EXPECT_EQ(parser.abort("again"), Events{});
    EXPECT_EQ(parser.finish(), Events{});
}

}  // namespace
}  // namespace orva::test
