/*
 * Builds the errors that handlers return and turns them into JSON responses, nested for `ApiError`
 * and flat for `FlatError`. Runtime errors are converted to an `ApiError` first.
 */
#include "bridge/api_error.h"

#include "support/log.h"

namespace orva {

ApiError api_error_bad_request(std::string message) {
    return {std::move(message), "BAD_REQUEST", 400};
}

ApiError api_error_not_found(std::string message) {
    return {std::move(message), "NOT_FOUND", 404};
}

ApiError api_error_internal(std::string message) {
    return {std::move(message), "INTERNAL_ERROR", 500};
}

ApiError to_api_error(const RuntimeError& error) {
    std::string message(error.message());
    using enum RuntimeError::Kind;
    // These two kinds keep the runtime's own code; for the others it is replaced by
    // "INTERNAL_ERROR", though the message still reaches the client.
    if (error.kind == SessionNotFound || error.kind == NotAwaited)
        return {std::move(message), error.code(), 404};
    log_error("[bridge] runtime error: {}", message);
    return api_error_internal(std::move(message));
}

Response to_response(const ApiError& error) {
    // Integer division keeps the hundreds: 503 gives 5 and is logged, 404 gives 4 and is not.
    if (error.status / 100 == 5) {
        log_error("[bridge] API error {} {}: {}", error.status, error.code, error.message);
    }
    return json_response(error.status, Json{{"error", {{"code", error.code}, {"message", error.message}}}});
}

Response to_response(const FlatError& error) {
    return json_response(error.status, Json{{"error", error.code}, {"message", error.message}});
}

}  // namespace orva
