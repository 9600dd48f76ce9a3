#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "providers/chat.h"
#include "support/json.h"

namespace orva {

/// Turns the bytes of a streamed chat completion into events. Does no I/O. Whatever is malformed is
/// skipped, and nothing follows `Done`.
class StreamParser {
public:
    /// `bytes` may end anywhere, also inside a line or a character.
    std::vector<ChatStreamEvent> feed(std::string_view bytes);

    /// The body has ended: gives what is left, and `Done`; first an `Error` if the reply was not finished,
    /// by a finish reason or by "[DONE]".
    std::vector<ChatStreamEvent> finish();

    /// The body cannot be read on: gives `Error` and `Done`.
    std::vector<ChatStreamEvent> abort(std::string_view reason);

    bool is_done() const { return done_; }
    /// Whether any line held an event of the server's.
    bool saw_event() const { return saw_event_; }

    /// How many of the server's events have carried no token count since the last call.
    std::size_t take_events_without_usage();

private:
    struct PartialCall {
        std::string id;
        std::string name;
        std::string arguments;
    };

    void parse_pending_line();
    void parse_stream_event(const Json& event);
    void add_tool_call_fragment(const Json& fragment);
    void emit_calls();
    void end_reply();

    std::string pending_;
    /// By index. A map, so that an absurd index costs no more than any other.
    std::map<std::int64_t, PartialCall> calls_;
    std::vector<ChatStreamEvent> events_;
    std::size_t events_without_usage_ = 0;
    bool saw_event_ = false;
    bool saw_finish_reason_ = false;
    bool done_ = false;
};

}  // namespace orva
