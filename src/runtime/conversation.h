#pragma once

// What the engine does to a list of messages. Pure functions.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/message.h"

namespace orva {

/// How the system message begins that stands for a compacted part of a history.
inline constexpr std::string_view summary_heading =
    "[RESUMEN HEURÍSTICO de mensajes anteriores — no es un resumen LLM]";

/// A summary does not count: the prompt is among the messages that a compaction replaces.
bool has_system_prompt(const std::vector<Message>& history);

/// Stands for a result that never came.
inline constexpr std::string_view no_tool_result_text = "Tool execution cancelled or timed out";

Message new_tool_message(std::string tool_call_id, std::string content);

/// Tells the model that it may call no more tools. It holds for one turn only.
Message step_notice();
void strip_step_notices(std::vector<Message>& messages);

/// The history as a chat-completions server accepts it: every call is followed by exactly one result, and
/// a result that answers no call is left out.
std::vector<Message> with_paired_tool_messages(std::span<const Message> history);

std::uint64_t estimate_message_tokens(std::span<const Message> messages);

}  // namespace orva
