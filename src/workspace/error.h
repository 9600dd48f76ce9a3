#pragma once

// How the workspace services refuse or fail. The bridge answers with the HTTP status that fits the kind, and
// passes the code and the message on as they stand.

#include <string>
#include <string_view>

#include "support/result.h"

namespace orva {

/// Why a workspace service refused or failed.
struct WorkspaceError {
    enum class Kind { Invalid, NotFound, Conflict, TooLarge, TimedOut, Failed };

    Kind kind = Kind::Failed;
    std::string_view code;  ///< An upper-case literal.
    std::string message;
};

template <class T = void>
using WorkspaceResult = Result<T, WorkspaceError>;

/// `fail` for a `WorkspaceResult`, with a formatted message.
template <class... Arguments>
[[nodiscard]] auto workspace_failure(WorkspaceError::Kind kind, std::string_view code,
                                     fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    return fail(WorkspaceError{kind, code, fmt::format(format, std::forward<Arguments>(arguments)...)});
}

}  // namespace orva
