#pragma once

// How a request to a session is refused or fails: a kind, with the code and the text that a client reads.
// Plain values, for any thread.

#include <string>
#include <string_view>
#include <utility>

#include "support/result.h"

namespace orva {

/// Why a request to a session was refused or failed. Formats as its message.
struct RuntimeError {
    enum class Kind {
        SessionNotFound,
        SessionBusy,
        Engine,
        PolicyViolation,
        ConfirmationDenied,
        CircuitBreakerOpen,
        Timeout,
        Internal,
        Config,
        /// A decision on a tool call that no run awaits.
        NotAwaited,
    };

    static RuntimeError session_not_found(std::string id) { return {Kind::SessionNotFound, std::move(id)}; }
    static RuntimeError internal(std::string message) { return {Kind::Internal, std::move(message)}; }
    static RuntimeError not_awaited(std::string tool_call_id) {
        return {Kind::NotAwaited, std::move(tool_call_id)};
    }

    /// Upper case, such as "SESSION_NOT_FOUND".
    std::string_view code() const;

    /// What a client may read: `detail` for the kinds that have no fixed text.
    std::string_view message() const [[clang::lifetimebound]];

    bool operator==(const RuntimeError&) const = default;

    Kind kind = Kind::Internal;
    std::string detail;
};

template <class T = void>
using RuntimeResult = Result<T, RuntimeError>;

}  // namespace orva

template <>
struct fmt::formatter<orva::RuntimeError> : fmt::formatter<std::string_view> {
    auto format(const orva::RuntimeError& error, fmt::format_context& context) const {
        return formatter<std::string_view>::format(error.message(), context);
    }
};
