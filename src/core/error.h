#pragma once

// The failures of the session store, as values: a code that callers can match on, and whether the same
// operation is worth trying again.

#include <string>

#include <fmt/format.h>

#include "support/result.h"

namespace orva {

/// Why the session store failed. Formats as "[CODE] message".
struct CoreError {
    std::string code;  ///< Upper case, such as "SESSION_NOT_FOUND" or "DB_BUSY".
    std::string message;
    bool recoverable = false;  ///< The same operation may succeed later.

    bool operator==(const CoreError&) const = default;
};

template <class T = void>
using CoreResult = Result<T, CoreError>;

}  // namespace orva

template <>
struct fmt::formatter<orva::CoreError> : fmt::formatter<std::string_view> {
    auto format(const orva::CoreError& error, fmt::format_context& context) const {
        return fmt::format_to(context.out(), "[{}] {}", error.code, error.message);
    }
};
