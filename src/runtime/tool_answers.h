#pragma once

// Where the results of tool calls that the engine does not run itself wait for it, in the order of the calls.
// Loop thread only.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "async/notifier.h"
#include "core/message.h"
#include "core/tool.h"

namespace orva {

/// Brings an engine the results of the calls that it does not run itself. They may come in any order, and
/// are taken in the order of the calls. Belongs to the event loop.
class ToolAnswers {
public:
    enum class Missing { TimedOut, Closed };

    /// From now on only these calls can be answered.
    void expect(std::span<const ToolCall> calls);

    /// The result of the next expected call. When none comes, the remaining calls are given up too.
    Task<Result<ToolResult, Missing>> next(Duration limit);

    bool is_awaited(std::string_view tool_call_id) const;

    /// Answers the first unanswered call that has the result's id. Without one, the result is dropped.
    void answer(ToolResult result);

    /// Nobody is left to answer: the engine need not wait.
    void close();

private:
    struct Slot {
        bool awaits(std::string_view id) const { return !result && tool_call_id == id; }

        std::string tool_call_id;
        std::optional<ToolResult> result;
    };

    std::vector<Slot> slots_;
    bool closed_ = false;
    Notifier changed_;
};

}  // namespace orva
