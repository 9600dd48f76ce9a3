#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/record.h"

/// The sections that an agent can ask for in its system prompt.
namespace orva::layer_config {

struct Identity {
    std::optional<std::string> source;  ///< When absent, the agent's own system prompt.

    bool operator==(const Identity&) const = default;
};

struct Tools {
    std::optional<std::vector<std::string>> filter;  ///< Only kept and written back.

    bool operator==(const Tools&) const = default;
};

struct Context {
    std::optional<std::vector<std::string>> include;  ///< Only kept and written back.

    bool operator==(const Context&) const = default;
};

struct AgentsMd {
    bool operator==(const AgentsMd&) const = default;
};

struct Memory {
    std::optional<std::uint64_t> max_results;
    std::optional<std::string> kind;
    std::optional<std::string> owner;
    std::optional<bool> enabled;

    bool operator==(const Memory&) const = default;
};

/// Any other tag. Nothing of such a layer is kept.
struct Unknown {
    bool operator==(const Unknown&) const = default;
};

constexpr auto fields_of(Tag<Identity>) {
    return fields("Identity", defaulted("source", &Identity::source));
}

constexpr auto fields_of(Tag<Tools>) {
    return fields("Tools", defaulted("filter", &Tools::filter));
}

constexpr auto fields_of(Tag<Context>) {
    return fields("Context", defaulted("include", &Context::include));
}

constexpr auto fields_of(Tag<AgentsMd>) {
    return fields("AgentsMd");
}

constexpr auto fields_of(Tag<Memory>) {
    return fields("Memory", defaulted("max_results", &Memory::max_results), defaulted("kind", &Memory::kind),
                  defaulted("owner", &Memory::owner), defaulted("enabled", &Memory::enabled));
}

constexpr auto fields_of(Tag<Unknown>) {
    return fields("Unknown");
}

}  // namespace orva::layer_config

namespace orva {

using PromptLayerConfig = std::variant<layer_config::Identity, layer_config::Tools, layer_config::Context,
                                       layer_config::AgentsMd, layer_config::Memory, layer_config::Unknown>;

constexpr auto tags_of(Tag<PromptLayerConfig>) {
    return tagged("PromptLayerConfig", "type",
                  {"identity", "tools", "context", "agents_md", "memory", "Unknown"})
        .unknown_as_last();
}

struct PromptCompositionConfig {
    std::vector<PromptLayerConfig> layers;  ///< The prompt orders its sections by kind, not by this list.

    bool operator==(const PromptCompositionConfig&) const = default;
};

constexpr auto fields_of(Tag<PromptCompositionConfig>) {
    return fields("PromptCompositionConfig", defaulted("layers", &PromptCompositionConfig::layers));
}

}  // namespace orva
