#pragma once

// Runs on the event loop.

#include <functional>
#include <memory>
#include <string>

#include "async/channel.h"
#include "runtime/agent_runtime.h"
#include "runtime/events.h"
#include "runtime/streamed_reply.h"
#include "runtime/tool_answers.h"

namespace orva {

enum class ToolMode {
    Automatic,  ///< The engine runs the tools, each within a time limit, and keeps to the token budget.
    Manual,     ///< Every result comes through `ToolAnswers`.
    NoTools,    ///< Like `Automatic`, but the model is offered no tool.
};

struct TurnRequest {
    std::string session_id;
    std::string prompt;
    ToolMode tool_mode = ToolMode::Automatic;
    /// The turn waits for room here, so a reader misses nothing. It needs no reader.
    Sender<AgentEvent> events = {};
    /// Without it nobody can be asked, and a tool marked "ask" simply runs.
    std::shared_ptr<ToolAnswers> tool_answers = {};
    /// Stores the session once the prompt has joined its live history, while the model is asked.
    std::function<Task<>()> store_prompt = {};
    /// Where the text of the model's replies may go directly, while nothing waits in `events`.
    HandOver hand_over = {};
};

/// Runs one turn: puts the prompt to the session's model and sees to its tool calls, until it answers
/// without any or a limit is reached. Yields the final text.
///
/// The prompt joins the session's live history as the turn starts, and the rest of the turn when it ends,
/// also in a failure; of a cancelled one only the prompt stays. Storing the session is the caller's
/// business.
Task<Result<std::string>> run_agent_turn(AgentRuntime& runtime, TurnRequest request);

}  // namespace orva
