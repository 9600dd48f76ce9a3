#pragma once

// What is asked of a model, and what it answers.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/message.h"
#include "core/tool.h"

namespace orva {

struct ChatRequest {
    std::string model;
    std::vector<Message> messages;
    std::vector<ToolDefinition> tools = {};
    std::optional<float> temperature = {};
    std::optional<std::uint32_t> max_tokens = {};
};

struct TokenUsage {
    std::uint32_t prompt_tokens = 0;
    std::uint32_t completion_tokens = 0;

    bool operator==(const TokenUsage&) const = default;
};

struct ChatResponse {
    Message message;
    /// Zeros when the server reported none.
    TokenUsage usage;
};

namespace chat_event {

/// The next piece of the reply's text; it may be empty.
struct Token {
    std::string text;
    bool operator==(const Token&) const = default;
};

/// The next piece of the model's reasoning; it may be empty.
struct Reasoning {
    std::string text;
    bool operator==(const Reasoning&) const = default;
};

/// Always a whole call.
using ToolCall = orva::ToolCall;

/// May come any number of times; the last one counts.
using Usage = TokenUsage;

/// Ends every reply, also a failed one.
struct Done {
    bool operator==(const Done&) const = default;
};

/// Reading the reply failed, or the server reported a failure inside it. `Done` follows.
struct Error {
    std::string message;
    /// Only for a failure that the server reported: its code for it, or "STREAM_ERROR" when it gave none.
    std::optional<std::string> reported_code = {};
    bool operator==(const Error&) const = default;
};

}  // namespace chat_event

using ChatStreamEvent = std::variant<chat_event::Token, chat_event::Reasoning, chat_event::ToolCall,
                                     chat_event::Usage, chat_event::Done, chat_event::Error>;

}  // namespace orva
