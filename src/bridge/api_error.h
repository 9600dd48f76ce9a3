#pragma once

// How a handler fails. It returns an `ApiResult`, or a `Task` of one:
//
//     if (!found) return fail(ApiError{fmt::format("Agent '{}' not found", id), "AGENT_NOT_FOUND", 404});

#include <string>
#include <string_view>

#include "net/response.h"
#include "runtime/error.h"
#include "support/json.h"
#include "support/result.h"

namespace orva {

/// Answered as {"error":{"code":…,"message":…}}, and logged when the status is a 5xx.
struct ApiError {
    std::string message;
    std::string_view code;  ///< A literal.
    int status = 500;
};

template <class T = Json>
using ApiResult = Result<T, ApiError>;

ApiError api_error_bad_request(std::string message);
ApiError api_error_not_found(std::string message);
ApiError api_error_internal(std::string message);

/// 404 "SESSION_NOT_FOUND" for an unknown session. Anything else is logged, and is a 500 "INTERNAL_ERROR".
ApiError to_api_error(const RuntimeError& error);

Response to_response(const ApiError& error);

/// Answered as {"error":code,"message":…}, and never logged: the shape of the identity and cluster routes.
struct FlatError {
    std::string message;
    std::string_view code;  ///< A literal.
    int status = 500;
};

template <class T = Json>
using FlatResult = Result<T, FlatError>;

Response to_response(const FlatError& error);

}  // namespace orva
