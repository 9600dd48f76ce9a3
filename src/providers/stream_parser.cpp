/*
 * Cuts the bytes of a server-sent event stream into lines, reads the JSON of each `data` line and
 * queues chat events, which `feed`, `finish` and `abort` hand over and clear. Text and reasoning
 * are queued at once, while tool calls gather by index until a finish reason of "tool_calls" or
 * the end of the reply. Every ending passes through `end_reply`, which queues `Done` once; after
 * that no line is parsed.
 */
#include "providers/stream_parser.h"

#include <optional>
#include <utility>

#include "providers/chat_completions.h"
#include "support/text.h"
#include "support/utf8.h"

namespace orva {
namespace {

/// The value of `line` if it is the field `name`. A field's name runs to the first colon, or is the whole
/// line, and its value follows the colon, less one blank if one leads it.
std::optional<std::string_view> field_value(std::string_view line, std::string_view name) {
    if (!line.starts_with(name)) return std::nullopt;
    line.remove_prefix(name.size());
    if (line.empty()) return line;
    // With the name "data", "data: x" gives "x" and a bare "data" an empty value, but "database:
    // x" stops here, as "b" is no colon.
    if (line.front() != ':') return std::nullopt;
    line.remove_prefix(1);
    if (line.starts_with(' ')) line.remove_prefix(1);
    return line;
}

}  // namespace

std::vector<ChatStreamEvent> StreamParser::feed(std::string_view bytes) {
    while (!done_) {
        const auto line_end = bytes.find('\n');
        // Without a newline the whole rest is kept, so "da" and then "ta: 1\n" are parsed as one
        // line.
        pending_ += bytes.substr(0, line_end);
        if (line_end == std::string_view::npos) break;
        parse_pending_line();
        bytes.remove_prefix(line_end + 1);
    }
    return std::exchange(events_, {});
}

std::vector<ChatStreamEvent> StreamParser::finish() {
    // The last line may lack its newline and still hold the finish reason or "[DONE]", so it is
    // parsed before the check below.
    if (!done_) parse_pending_line();
    // A whole reply says that it is, by a finish reason or by "[DONE]": without either it was cut short.
    if (!done_ && !saw_finish_reason_) {
        return abort(!calls_.empty() ? "reply ended inside a tool call"
                     : saw_event_    ? "reply ended before it was finished"
                                     : "reply ended without any event");
    }
    end_reply();
    return std::exchange(events_, {});
}

std::vector<ChatStreamEvent> StreamParser::abort(std::string_view reason) {
    if (!done_) events_.emplace_back(chat_event::Error{fmt::format("Stream error: {}", reason)});
    // Must come before `end_reply`, which would otherwise emit half-gathered calls as if they were
    // complete.
    calls_.clear();
    end_reply();
    return std::exchange(events_, {});
}

std::size_t StreamParser::take_events_without_usage() {
    return std::exchange(events_without_usage_, 0);
}

void StreamParser::parse_pending_line() {
    // Checked on the full line only, since a character split between two feeds is whole again
    // here.
    if (!is_valid_utf8(pending_)) pending_ = decode_lossy(pending_);
    const auto data = field_value(trim(pending_), "data");
    if (data && *data == "[DONE]") {
        end_reply();
    } else if (data) {
        if (const auto event = parse_json(*data)) parse_stream_event(*event);
    }
    pending_.clear();
}

void StreamParser::parse_stream_event(const Json& event) {
    saw_event_ = true;
    if (auto failure = read_reported_failure(event)) {
        events_.emplace_back(*std::move(failure));
        calls_.clear();
        return end_reply();
    }
    const Json& choice = element(member(event, "choices"), 0);
    const Json& delta = member(choice, "delta");
    if (auto text = string_member(delta, "content"))
        events_.emplace_back(chat_event::Token{*std::move(text)});
    if (auto text = string_member(delta, "reasoning_content")) {
        events_.emplace_back(chat_event::Reasoning{*std::move(text)});
    }
    for (const Json& fragment : array_member(delta, "tool_calls")) add_tool_call_fragment(fragment);

    const std::string finish_reason = string_member(choice, "finish_reason").value_or("");
    if (!finish_reason.empty()) saw_finish_reason_ = true;
    if (finish_reason == "tool_calls") emit_calls();

    if (const Json& usage = member(event, "usage"); usage.is_object()) {
        events_.emplace_back(read_token_usage(usage));
    } else {
        ++events_without_usage_;
    }
}

void StreamParser::add_tool_call_fragment(const Json& fragment) {
    // Fragments without an index all join call 0. A later non-empty id or name replaces the
    // earlier one, while arguments are appended: `{"a":` and then `1}` give `{"a":1}`.
    PartialCall& call = calls_[i64_member(fragment, "index").value_or(0)];
    const Json& function = member(fragment, "function");
    if (auto id = string_member(fragment, "id").value_or(""); !id.empty()) call.id = std::move(id);
    if (auto name = string_member(function, "name").value_or(""); !name.empty()) call.name = std::move(name);
    call.arguments += string_member(function, "arguments").value_or("");
}

void StreamParser::emit_calls() {
    // Taking the map out leaves it empty, so the `end_reply` that follows a "tool_calls" finish
    // does not emit the same calls twice. Calls come out in ascending index.
    for (auto& [index, call] : std::exchange(calls_, {})) {
        events_.emplace_back(ToolCall{.id = std::move(call.id),
                                      .name = std::move(call.name),
                                      .arguments = parse_tool_arguments(call.arguments).value_or(Json())});
    }
}

void StreamParser::end_reply() {
    if (std::exchange(done_, true)) return;
    emit_calls();
    events_.emplace_back(chat_event::Done{});
}

}  // namespace orva
