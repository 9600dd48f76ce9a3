/*
 * Checks that the stream parser gives equal events, the last one `Done`, whether bytes come whole
 * or in threes. Input that is JSON is also read as a complete reply.
 */
#include "fuzz/target.h"
#include "providers/chat_completions.h"
#include "providers/stream_parser.h"

namespace orva {

static std::vector<ChatStreamEvent> parse_in_pieces(std::string_view bytes, std::size_t piece) {
    StreamParser parser;
    std::vector<ChatStreamEvent> events;
    // A `piece` of 0 comes only with empty input, which skips the loop; `finish` alone must then
    // supply the events.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::ranges::move(parser.feed(bytes.substr(at, piece)), std::back_inserter(events));
    }
    std::ranges::move(parser.finish(), std::back_inserter(events));
    return events;
}

void fuzz(std::string_view bytes) {
    const auto events = parse_in_pieces(bytes, bytes.size());
    require(events == parse_in_pieces(bytes, 3));
    require(std::holds_alternative<chat_event::Done>(events.back()));

    if (const auto whole_reply = parse_json(bytes)) read_chat_response(*whole_reply);
}

}  // namespace orva
