#include "providers/chat_completions.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "support/text.h"

namespace orva {
namespace {

/// JSON is read to a depth of 127, and the deepest place of a call's arguments is between bodies: inside a
/// call, in a list of calls, in a message, in a list of messages, in a session, in a list of sessions.
constexpr int max_arguments_depth = 121;

bool is_nested_within(const Json& value, int depth) {
    if (!value.is_structured()) return true;
    return depth > 0 &&
           std::ranges::all_of(value, [&](const Json& inner) { return is_nested_within(inner, depth - 1); });
}

/// The double that is written with the float's own digits: 0.7, not 0.699999988079071.
std::optional<double> as_decimal(float number) {
    return parse_float(fmt::to_string(number));
}

Json tool_call_object(const ToolCall& call) {
    return {{"id", call.id},
            {"type", "function"},
            {"function", {{"name", call.name}, {"arguments", to_text(call.arguments)}}}};
}

Json message_object(Message message) {
    Json object;
    object["role"] = role_name(message.role == Role::Error ? Role::User : message.role);
    object["content"] = std::move(message.content);
    if (message.tool_calls) {
        Json& calls = object["tool_calls"] = Json::array();
        for (const ToolCall& call : *message.tool_calls) calls.push_back(tool_call_object(call));
    }
    if (message.tool_call_id) object["tool_call_id"] = *message.tool_call_id;
    return object;
}

Json tool_object(ToolDefinition tool) {
    return {{"type", "function"},
            {"function",
             {{"name", tool.name},
              {"description", tool.description},
              {"parameters", std::move(tool.parameters)}}}};
}

std::optional<ToolCall> read_tool_call(const Json& call) {
    const Json& function = member(call, "function");
    auto id = string_member(call, "id");
    auto name = string_member(function, "name");
    auto arguments = parse_tool_arguments(string_member(function, "arguments").value_or(""));
    if (!id || !name || !arguments) return std::nullopt;
    return ToolCall{.id = *std::move(id), .name = *std::move(name), .arguments = *std::move(arguments)};
}

std::optional<std::vector<ToolCall>> parse_response_tool_calls(const Json& message) {
    std::vector<ToolCall> calls;
    for (const Json& candidate : array_member(message, "tool_calls")) {
        if (auto call = read_tool_call(candidate)) calls.push_back(*std::move(call));
    }
    if (calls.empty()) return std::nullopt;
    return calls;
}

std::uint32_t read_count(const Json& usage, std::string_view key) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::min(u64_member(usage, key).value_or(0), largest));
}

}  // namespace

Json build_chat_request_body(ChatRequest request, bool stream) {
    Json body = {{"model", request.model}, {"messages", Json::array()}, {"stream", stream}};
    for (Message& message : request.messages) body["messages"].push_back(message_object(std::move(message)));
    for (ToolDefinition& tool : request.tools) body["tools"].push_back(tool_object(std::move(tool)));
    if (request.temperature) body["temperature"] = as_decimal(*request.temperature);
    if (request.max_tokens) body["max_tokens"] = *request.max_tokens;
    return body;
}

std::optional<ChatResponse> read_chat_response(const Json& reply) {
    const Json& message = member(element(member(reply, "choices"), 0), "message");
    if (message.is_null()) return std::nullopt;

    const TokenUsage usage = read_token_usage(member(reply, "usage"));
    return ChatResponse{.message = {.role = Role::Assistant,
                                    .content = string_member(message, "content").value_or(""),
                                    .tool_calls = parse_response_tool_calls(message),
                                    .tokens = usage.completion_tokens},
                        .usage = usage};
}

std::optional<chat_event::Error> read_reported_failure(const Json& reply) {
    const Json& error = member(reply, "error");
    const bool alone = !reply.contains("choices");
    if (error.is_string() && (alone || !error.get_ref<const std::string&>().empty()))
        return chat_event::Error{.message = error.get<std::string>(), .reported_code = "STREAM_ERROR"};
    if (!error.is_object() || (error.empty() && !alone)) return std::nullopt;
    const Json& code = member(error, "code");
    return chat_event::Error{.message = string_member(error, "message").value_or(to_text(error)),
                             .reported_code = code.is_string()   ? code.get<std::string>()
                                              : code.is_number() ? to_text(code)
                                                                 : "STREAM_ERROR"};
}

TokenUsage read_token_usage(const Json& usage) {
    return {read_count(usage, "prompt_tokens"), read_count(usage, "completion_tokens")};
}

std::optional<Json> parse_tool_arguments(std::string_view text) {
    auto arguments = parse_json(text);
    if (!arguments || !is_nested_within(*arguments, max_arguments_depth)) return std::nullopt;
    return std::make_optional(*std::move(arguments));
}

}  // namespace orva
