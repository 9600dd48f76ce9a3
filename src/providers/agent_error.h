#pragma once

#include <string>

#include <fmt/format.h>

namespace orva {

/// Why a model gave no reply.
struct AgentError {
    /// The name of the provider that reports it.
    std::string layer;
    std::string code;
    std::string message;
    /// Whether the same request may succeed later.
    bool recoverable = false;

    bool operator==(const AgentError&) const = default;
};

inline std::string format_as(const AgentError& error) {
    return fmt::format("[{}] {}: {} (recoverable: {})", error.layer, error.code, error.message,
                       error.recoverable);
}

}  // namespace orva
