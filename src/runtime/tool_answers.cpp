#include "runtime/tool_answers.h"

#include <algorithm>

namespace orva {

void ToolAnswers::expect(std::span<const ToolCall> calls) {
    slots_.clear();
    for (const auto& call : calls) slots_.push_back({call.id, std::nullopt});
}

Task<Result<ToolResult, ToolAnswers::Missing>> ToolAnswers::next(Duration limit) {
    const auto deadline = deadline_after(limit);
    bool in_time = true;
    while (!slots_.at(0).result && !closed_ && in_time) in_time = co_await changed_.wait(deadline);

    auto result = std::move(slots_.front().result);
    if (!result) {
        slots_.clear();
        co_return fail(closed_ ? Missing::Closed : Missing::TimedOut);
    }
    slots_.erase(slots_.begin());
    co_return *std::move(result);
}

bool ToolAnswers::is_awaited(std::string_view tool_call_id) const {
    return std::ranges::any_of(slots_, [&](const Slot& slot) { return slot.awaits(tool_call_id); });
}

void ToolAnswers::answer(ToolResult result) {
    const auto found =
        std::ranges::find_if(slots_, [&](const Slot& slot) { return slot.awaits(result.tool_call_id); });
    if (found == slots_.end()) return;
    found->result = std::move(result);
    changed_.notify();
}

void ToolAnswers::close() {
    closed_ = true;
    changed_.notify();
}

}  // namespace orva
