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

}  // namespace orva

template <>
struct fmt::formatter<orva::AgentError> : formatter<string_view> {
    auto format(const orva::AgentError& error, format_context& context) const {
        return fmt::format_to(context.out(), "[{}] {}: {} (recoverable: {})", error.layer, error.code,
                              error.message, error.recoverable);
    }
};
