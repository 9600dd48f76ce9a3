#pragma once

// The JSON of the chat-completions protocol. No I/O; safe from any thread.

#include <optional>
#include <string_view>

#include "providers/chat.h"
#include "support/json.h"

namespace orva {

Json build_chat_request_body(ChatRequest request, bool stream);

/// Nothing when the reply holds no message. A malformed tool call is left out.
std::optional<ChatResponse> read_chat_response(const Json& reply);

/// The failure that a server reports in place of a reply, or in an event of a reply that has begun, where
/// it can no longer change the status: an "error" object or text, alone or beside a last choice. An empty
/// one beside choices says nothing.
std::optional<chat_event::Error> read_reported_failure(const Json& reply);

/// A count that is missing or is no count is zero.
TokenUsage read_token_usage(const Json& usage);

/// Nothing when the text is not JSON, or is nested too deeply for a stored history to be read back.
std::optional<Json> parse_tool_arguments(std::string_view text);

}  // namespace orva
