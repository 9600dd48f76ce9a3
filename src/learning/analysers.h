#pragma once

// The two ways in which a finished turn is learned from. Neither fails: at worst it finds nothing.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "learning/skill.h"
#include "providers/chat_provider.h"

namespace orva {

struct AnalysisResult {
    std::vector<Skill> skills;          ///< One for each pattern of work that was seen.
    std::vector<std::string> memories;  ///< Notes for the project's memory file.
};

/// One skill, named by the keywords in what the user, the assistant and the tools said. Pure.
[[nodiscard]] Skill extract_skill(std::span<const Message> messages, const std::string& session_id);

/// The question about the end of the conversation that `analyse_with_model` asks. Pure.
[[nodiscard]] ChatRequest analysis_request(std::span<const Message> messages);

Task<AnalysisResult> analyse_with_model(std::shared_ptr<const ChatProvider> provider, ChatRequest request,
                                        std::string session_id);

}  // namespace orva
