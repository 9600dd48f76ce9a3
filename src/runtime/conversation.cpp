/*
 * Builds and removes the notice that ends tool use, pairs tool calls with results and estimates
 * the size of a history. A step notice is told from other system messages by its exact text, a
 * summary by its heading. Pairing builds a new list and leaves the given history as it was.
 */
#include "runtime/conversation.h"

#include <algorithm>

namespace orva {
namespace {

// Also the key by which `strip_step_notices` finds notices: one kept under a different wording
// would stay in the history.
constexpr std::string_view step_notice_text =
    "CRITICAL - MAXIMUM STEPS REACHED\n"
    "\n"
    "The maximum number of tool calls allowed for this request has been reached. "
    "Tools are disabled until next user input. Respond with text only.\n"
    "\n"
    "STRICT REQUIREMENTS:\n"
    "1. Do NOT make any tool calls (no reads, writes, edits, searches, or any other tools)\n"
    "2. MUST provide a text response summarizing work done so far\n"
    "3. This constraint overrides ALL other instructions\n"
    "\n"
    "Any attempt to use tools is a critical violation. Respond with text ONLY.";

}  // namespace

Message new_tool_message(std::string tool_call_id, std::string content) {
    return {.role = Role::Tool, .content = std::move(content), .tool_call_id = std::move(tool_call_id)};
}

Message step_notice() {
    return new_system_message(std::string(step_notice_text));
}

void strip_step_notices(std::vector<Message>& messages) {
    std::erase_if(messages, [](const Message& message) {
        return message.role == Role::System && message.content == step_notice_text;
    });
}

std::vector<Message> with_paired_tool_messages(std::span<const Message> history) {
    std::vector<Message> paired;
    paired.reserve(history.size());
    std::vector<std::string> unanswered;
    const auto give_up_unanswered = [&] {
        for (auto& id : std::exchange(unanswered, {})) {
            paired.push_back(new_tool_message(std::move(id), std::string(no_tool_result_text)));
        }
    };

    // Calls a and b, a result for b and then a user message become: the calls, the result for b, a
    // placeholder for a, the user message.
    for (const auto& message : history) {
        if (message.role == Role::Tool) {
            const auto call = std::find(unanswered.begin(), unanswered.end(), message.tool_call_id);
            // Also drops a second result for the same call, whose id was erased by the first.
            if (call == unanswered.end()) continue;
            unanswered.erase(call);
        } else {
            give_up_unanswered();
        }
        if (message.role == Role::Assistant && message.tool_calls) {
            for (const auto& call : *message.tool_calls) unanswered.push_back(call.id);
        }
        paired.push_back(message);
    }
    // Calls at the very end have no later message to close them.
    give_up_unanswered();
    return paired;
}

std::uint64_t estimate_message_tokens(std::span<const Message> messages) {
    std::uint64_t tokens = 0;
    // Rounds up for each message, so 5 bytes count as 2 tokens and empty content as none. Tool
    // calls add nothing.
    for (const auto& message : messages) tokens += (message.content.size() + 3) / 4;
    return tokens;
}

bool has_system_prompt(const std::vector<Message>& history) {
    return std::ranges::any_of(history, [](const Message& message) {
        return message.role == Role::System && !message.content.starts_with(summary_heading);
    });
}

}  // namespace orva
