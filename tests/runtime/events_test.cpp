/*
 * Fixes the exact JSON text of runtime events and the way the event bus wraps and hands them out.
 * Table-driven cases pair an event with its full text, so a renamed key or a changed field shows
 * up at once. The bus tests then build on the same forms, adding an envelope around what does not
 * have one and an owner key on publication.
 */
#include "runtime/events.h"

#include <gmock/gmock.h>

#include "runtime/event_bus.h"
#include "support/log.h"

namespace orva {
namespace {

using Kind = RuntimeError::Kind;

// Keys come out in alphabetical order and without spaces, even for a Raw event, whose text is
// parsed and written anew: {"b": 1, "a": 2} becomes {"a":2,"b":1}. Not every member is written:
// the last flag of ToolCall has no key, and the id given to session_not_found is dropped in favour
// of the event's own.
TEST(Events, HaveOneJsonFormEach) {
    const std::pair<DomainEvent, std::string> cases[] = {
        {agent_event::Thinking{"m"}, R"({"message":"m","type":"thinking"})"},
        {agent_event::Token{"a\nb"}, R"({"text":"a\nb","type":"token"})"},
        {agent_event::Reasoning{"r"}, R"({"text":"r","type":"reasoning"})"},
        {agent_event::ToolCall{"c", "read", Json::array({"a", 1}), true},
         R"({"arguments":["a",1],"id":"c","name":"read","type":"tool_call"})"},
        {agent_event::ToolResult{"c", "read", true, 3, "p"},
         R"({"duration_ms":3,"id":"c","name":"read","output_preview":"p","success":true,"type":"tool_result"})"},
        {agent_event::Summarizing{}, R"({"type":"summarizing"})"},
        {agent_event::Error{"C", "m", "tool", true},
         R"({"code":"C","layer":"tool","message":"m","recoverable":true,"type":"error"})"},
        {agent_event::Usage{1, 2, 3},
         R"({"completion_tokens":2,"prompt_tokens":1,"total_tokens":3,"type":"usage"})"},
        {agent_event::LimitReached{"steps", 1, 2},
         R"({"current":1,"limit_type":"steps","max":2,"type":"limit_reached"})"},
        {agent_event::Done{"r", 1, 2, 3},
         R"({"duration_ms":3,"response":"r","tool_calls_count":2,"total_tokens":1,"type":"done"})"},
        {domain_event::Raw{R"({"b": 1, "a": 2})"}, R"({"a":2,"b":1})"},
        {domain_event::SessionCreated{"s", "a", "m", "p"},
         R"({"agent_id":"a","model":"m","provider":"p","session_id":"s","type":"session.created"})"},
        {domain_event::SessionDestroyed{"s"}, R"({"session_id":"s","type":"session.destroyed"})"},
        {domain_event::Error{"s", RuntimeError::session_not_found("other")},
         R"({"code":"SESSION_NOT_FOUND","message":"Session not found","session_id":"s","type":"error"})"},
        {domain_event::Error{"s", {Kind::PolicyViolation, "why"}},
         R"({"code":"POLICY_VIOLATION","message":"why","session_id":"s","type":"error"})"},
        {domain_event::PolicyViolation{"s", "bash", "why"},
         R"({"reason":"why","session_id":"s","tool":"bash","type":"policy.violation"})"},
        {domain_event::ToolConfirm{"s", "bash", "c", Json::object()},
         R"({"arguments":{},"session_id":"s","tool":"bash","tool_call_id":"c","type":"tool.confirm"})"},
    };
    for (const auto& [event, text] : cases) {
        // The text is checked by way of the JSON value and directly, since both functions must
        // agree for every kind of event.
        EXPECT_EQ(to_text(domain_event_to_json(event)), text);
        EXPECT_EQ(domain_event_text(event), text);
    }
    // 0xff can't occur in UTF-8, and the quote and the control character need escapes. The
    // expected text is taken from the JSON route instead of being spelled out, so the two must
    // treat such bytes alike.
    const DomainEvent broken = agent_event::Token{"\xff\"\x01"};
    EXPECT_EQ(domain_event_text(broken), to_text(domain_event_to_json(broken)));
}

// An object with a payload key passes unchanged, even when the value is null; an array holding the
// word "payload" is no such object and gets wrapped. The directory is the event's session_id or
// else "global", and a missing type becomes "unknown".
TEST(EventBus, WrapsEventsThatAreNoEnvelopeYet) {
    const LogCapture log;
    const std::pair<DomainEvent, std::string> cases[] = {
        {agent_event::Summarizing{},
         R"({"directory":"global","payload":{"properties":{"type":"summarizing"},"type":"summarizing"}})"},
        {domain_event::Raw{R"({"session_id":"s"})"},
         R"({"directory":"s","payload":{"properties":{"session_id":"s"},"type":"unknown"}})"},
        {domain_event::Raw{R"({"payload":null})"}, R"({"payload":null})"},
        {domain_event::Raw{R"(["payload"])"},
         R"({"directory":"global","payload":{"properties":["payload"],"type":"unknown"}})"},
        {domain_event::Raw{"{"},
         R"({"directory":"global","payload":{"properties":{"type":"unknown"},"type":"unknown"}})"},
    };
    for (const auto& [event, text] : cases) EXPECT_EQ(BusEvent(event, std::nullopt).envelope(), text);
    // Of the five cases only "{" fails to parse. It is still delivered, as an event of unknown
    // type, and leaves the one log line.
    EXPECT_THAT(log.lines(),
                testing::ElementsAre(testing::StartsWith("[bridge] invalid DomainEvent JSON (")));
}

TEST(EventBus, SubscribersShareOnePublication) {
    EventBus bus;
    // Both subscribe before the event is published, and each has a queue of its own: taking it
    // from the first must not remove it from the second.
    auto first = bus.subscribe();
    auto second = bus.subscribe();
    bus.publish_event(domain_event::SessionDestroyed{"s"}, "user:ana");

    const auto event = first.try_receive().value();
    EXPECT_EQ(event, second.try_receive());
    EXPECT_EQ(event->owner_key(), "user:ana");
}

}  // namespace
}  // namespace orva
