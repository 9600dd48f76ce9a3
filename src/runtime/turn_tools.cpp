#include "runtime/turn_tools.h"

#include "async/timeout.h"
#include "runtime/conversation.h"
#include "runtime/tool_policy.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t preview_bytes = 200;

std::string preview_of(const std::string& output) {
    if (output.size() <= preview_bytes) return output;
    return fmt::format("{}... ({} chars)", first_bytes(output, preview_bytes), output.size());
}

}  // namespace

TurnTools::TurnTools(const AgentRuntime& runtime, const TurnRequest& request, ToolContext context,
                     std::vector<Message>& history)
    : runtime_(runtime), request_(request), context_(std::move(context)), history_(history) {}

std::vector<ToolDefinition> TurnTools::definitions() const {
    return runtime_.tools.definitions(context_.allowed_tools);
}

Task<Result<>> TurnTools::await_results(std::span<const ToolCall> calls) {
    const auto& answers = request_.tool_answers;
    if (answers) answers->expect(calls);
    for (const auto& call : calls) co_await announce(call, true);
    if (!answers) co_return fail("Manual mode requires a tool result channel");

    for (const auto& call : calls) {
        auto result = co_await answers->next(runtime_.time_limits.tool_answer);
        if (!result) {
            if (result.error() == ToolAnswers::Missing::TimedOut) {
                co_await request_.events.send(
                    agent_event::Error{.code = "TOOL_TIMEOUT",
                                       .message = "Manual tool approval timed out (300s)",
                                       .layer = "tool"});
            }
            co_return fail(std::string(no_tool_result_text));
        }
        co_await accept(call, *std::move(result));
    }
    co_return Result<>();
}

Task<> TurnTools::carry_out(std::span<const ToolCall> calls) {
    for (const auto& call : calls) co_await announce(call, false);
    for (const auto& call : calls) co_await apply_policy(call);
}

Task<> TurnTools::announce(const ToolCall& call, bool awaits_result) {
    co_await request_.events.send(agent_event::ToolCall{call.id, call.name, call.arguments, awaits_result});
}

Task<> TurnTools::apply_policy(const ToolCall& call) {
    const auto permission = permission_for(context_, call.name);
    if (permission == ToolPermission::Deny) return record(call, denied_result(call));
    if (request_.tool_answers) {
        if (permission == ToolPermission::Ask) {
            return ask(call, {"confirmation timed out", "confirmation channel closed"});
        }
        if (call.name == "question") {
            return ask(call, {"timed out waiting for user response", "response channel closed"});
        }
    }
    return execute(call);
}

Task<> TurnTools::ask(const ToolCall& call, Excuses excuses) {
    request_.tool_answers->expect({&call, 1});
    co_await announce(call, true);
    auto result = co_await request_.tool_answers->next(runtime_.time_limits.tool_answer);
    if (result) co_return co_await accept(call, *std::move(result));

    const auto excuse = result.error() == ToolAnswers::Missing::TimedOut ? excuses.timed_out : excuses.closed;
    co_await record(call, failed_result(call, fmt::format("Tool '{}' {}", call.name, excuse)));
}

Task<> TurnTools::execute(const ToolCall& call) {
    auto finished =
        co_await with_timeout(runtime_.time_limits.tool, runtime_.tools.execute_tool_by_name(call, context_));
    if (!finished) {
        co_await record_error(call, {.code = "TOOL_TIMEOUT",
                                     .message = fmt::format("Tool '{}' timed out after 60s", call.name),
                                     .layer = "tool",
                                     .recoverable = true});
    } else if (!*finished) {
        co_await record_error(call, {.code = "TOOL_NOT_FOUND",
                                     .message = fmt::format("Tool '{}' not found in registry", call.name),
                                     .layer = "tool"});
    } else {
        co_await accept(call, **std::move(finished));
    }
}

Task<> TurnTools::accept(const ToolCall& call, ToolResult result) {
    ++count_;
    return record(call, std::move(result));
}

Task<> TurnTools::record(const ToolCall& call, ToolResult result) {
    co_await request_.events.send(agent_event::ToolResult{.id = call.id,
                                                          .name = call.name,
                                                          .success = !result.is_error,
                                                          .duration_ms = result.duration_ms,
                                                          .output_preview = preview_of(result.output)});
    history_.push_back(new_tool_message(call.id, std::move(result.output)));
}

Task<> TurnTools::record_error(const ToolCall& call, agent_event::Error error) {
    history_.push_back(new_tool_message(call.id, "Error: " + error.message));
    co_await request_.events.send(std::move(error));
}

}  // namespace orva
