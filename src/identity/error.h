#pragma once

// How the identity services refuse or fail. The kind decides the HTTP status; the code and the message reach
// the caller as they stand. Plain values, for any thread.

#include <string>
#include <string_view>
#include <utility>

#include "support/result.h"

namespace orva {

/// Why something was not done with the owner, a user or a device. Its code and message go to the caller.
struct IdentityError {
    enum class Kind { Invalid, Forbidden, NotFound, Conflict, Full, Internal };

    static IdentityError bad_request(std::string message) {
        return {Kind::Invalid, "BAD_REQUEST", std::move(message)};
    }
    static IdentityError forbidden(std::string message) {
        return {Kind::Forbidden, "FORBIDDEN", std::move(message)};
    }
    static IdentityError not_found(std::string_view code, std::string message) {
        return {Kind::NotFound, code, std::move(message)};
    }
    static IdentityError internal(std::string_view code, std::string message) {
        return {Kind::Internal, code, std::move(message)};
    }

    Kind kind = Kind::Internal;
    std::string_view code;  ///< A literal.
    std::string message;
};

template <class T = void>
using IdentityResult = Result<T, IdentityError>;

/// Turns a failure that is a text, or converts to one, into an internal error under `code`.
template <class T, class E>
IdentityResult<T> or_internal(std::string_view code, Result<T, E> result) {
    return std::move(result).map_error(
        [code](std::string text) { return IdentityError::internal(code, text); });
}

}  // namespace orva
