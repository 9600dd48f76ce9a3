#pragma once

// The routes that start, cancel and answer the runs of a session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/auth_middleware.h"
#include "bridge/session_access.h"

namespace orva {

struct PromptMessage {
    std::string role;
    std::string content;
    std::optional<std::vector<Json>> tool_calls;
    std::optional<std::string> tool_call_id;
};

constexpr auto fields_of(Tag<PromptMessage>) {
    return fields("PromptMessage", required("role", &PromptMessage::role),
                  required("content", &PromptMessage::content),
                  nullable("tool_calls", &PromptMessage::tool_calls),
                  nullable("tool_call_id", &PromptMessage::tool_call_id));
}

/// What runs is `prompt`, else the content of the last of `messages`. The rest is only checked.
struct PromptRequest {
    std::optional<std::string> prompt;
    std::optional<std::vector<PromptMessage>> messages;
    std::optional<std::string> system;
    std::optional<std::string> execute_tools;
    std::optional<float> temperature;
    std::optional<std::uint32_t> max_tokens;
};

constexpr auto fields_of(Tag<PromptRequest>) {
    return fields("PromptRequest", nullable("prompt", &PromptRequest::prompt),
                  nullable("messages", &PromptRequest::messages), nullable("system", &PromptRequest::system),
                  nullable("execute_tools", &PromptRequest::execute_tools),
                  nullable("temperature", &PromptRequest::temperature),
                  nullable("max_tokens", &PromptRequest::max_tokens));
}

struct ToolResultRequest {
    std::string tool_call_id;
    std::string output;
    bool is_error = false;
};

constexpr auto fields_of(Tag<ToolResultRequest>) {
    return fields("ToolResultRequest", required("tool_call_id", &ToolResultRequest::tool_call_id),
                  required("output", &ToolResultRequest::output),
                  defaulted("is_error", &ToolResultRequest::is_error));
}

/// Answers with the run's events, until the turn is stored. A client that leaves cancels its run, and so
/// does a revocation or deletion of the caller.
ApiResult<Response> send_prompt(BridgeState& state, AuthIdentity caller, PresentedCredentials presented,
                                PathParam id, JsonBody<PromptRequest> body);

/// Answers once the prompt is in the session's queue, ahead of a cancel that follows; the run shows on the
/// global event stream.
Task<ApiResult<>> send_prompt_async(BridgeState& state, AuthIdentity caller, PathParam id, TextBody body);

Task<ApiResult<>> cancel_prompt(BridgeState& state, AuthIdentity caller, PathParam id);

/// For a call that waits for the user's consent, `is_error` refuses it and its absence approves it.
Task<ApiResult<>> send_tool_result(BridgeState& state, AuthIdentity caller, PathParam id,
                                   JsonBody<ToolResultRequest> body);

}  // namespace orva
