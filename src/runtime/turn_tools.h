#pragma once

// The tool calls of one turn of the engine, from announcing them to their results in the history. Loop thread
// only; each turn has its own.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/engine.h"

namespace orva {

/// The engine's side of a turn's tool calls: reports them, gets their results and adds these to `history`.
/// Lives inside its turn, which owns all that it refers to.
class TurnTools {
public:
    TurnTools(const AgentRuntime& runtime, const TurnRequest& request, ToolContext context,
              std::vector<Message>& history);

    /// The tools that the model may be offered.
    std::vector<ToolDefinition> definitions() const;

    /// How many calls have produced a result.
    std::uint64_t count() const { return count_; }

    /// In `Manual` mode: waits for each result. Fails with the text that the turn ends on.
    Task<Result<>> await_results(std::span<const ToolCall> calls);

    /// In the other modes: refuses, asks about or runs each call, as the session's policy says.
    Task<> carry_out(std::span<const ToolCall> calls);

private:
    /// What the model is told after "Tool '…' " when no answer comes.
    struct Excuses {
        std::string_view timed_out;
        std::string_view closed;
    };

    Task<> announce(const ToolCall& call, bool awaits_result);
    Task<> apply_policy(const ToolCall& call);
    Task<> ask(const ToolCall& call, Excuses excuses);
    Task<> execute(const ToolCall& call);

    Task<> accept(const ToolCall& call, ToolResult result);
    Task<> record(const ToolCall& call, ToolResult result);
    Task<> record_error(const ToolCall& call, agent_event::Error error);

    const AgentRuntime& runtime_;
    const TurnRequest& request_;
    ToolContext context_;
    std::vector<Message>& history_;
    std::uint64_t count_ = 0;
};

}  // namespace orva
