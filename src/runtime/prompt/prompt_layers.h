#pragma once

// The system prompt of an agent that has a `prompt_composition`. Belongs to the event loop. Nothing here
// fails: what cannot be read is left out.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "core/message.h"
#include "core/prompt_composition.h"
#include "core/tool.h"
#include "memory/memory_backend.h"

namespace orva {

/// What the layers read.
struct PromptLayerContext {
    std::vector<ToolDefinition> tools;     ///< Those that the session may use.
    std::string last_user_message;         ///< Before the run's own prompt; see `last_user_content`.
    std::optional<std::string> workspace;  ///< The root of the session's workspace.
    MemoryBackends memory_backends;
};

/// The content of the newest user message; empty when there is none.
[[nodiscard]] std::string last_user_content(const std::vector<Message>& messages);

/// One section of a system prompt.
class PromptLayer {
public:
    virtual ~PromptLayer() = default;

    /// Lower values come first in the prompt.
    [[nodiscard]] virtual int priority() const = 0;

    /// Nothing when the layer takes no part. An empty text does take its place among the sections.
    virtual Task<std::optional<std::string>> render(const PromptLayerContext& context) const = 0;
};

using PromptLayers = std::vector<std::unique_ptr<PromptLayer>>;

/// The configured layers, and those for the project's rules and for memories unless they are configured. A
/// guest's session gets neither of these two. `owner_key` is the session's; `owner_identity` filters the
/// memories when neither the layer nor that key names a user.
[[nodiscard]] PromptLayers build_prompt_layers(std::vector<PromptLayerConfig> configs,
                                               const std::optional<std::string>& owner_key,
                                               const std::optional<std::string>& owner_identity,
                                               std::string_view system_prompt);

/// The sections in the order of their priorities, with an empty line between them.
Task<std::string> compose_layers(PromptLayers layers, PromptLayerContext context);

}  // namespace orva
