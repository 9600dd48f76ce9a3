/*
 * Describes four read-only GET routes that declare neither body nor query, among them the event
 * stream and the OpenAPI document itself; two of their paths lie outside `/api/v1`.
 */
#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area system_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "system", .operations = {
        {Get, "/global/health", "get_health", {json(200, "Health check successful")}},
        {Get, "/api/v1/events", "global_event", {event_stream("SSE global event stream")}},
        {Get, "/api-doc/openapi.json", "get_openapi_json", {json(200, "OpenAPI specification")}},
        {Get, "/api/v1/path", "get_path", {json(200, "Get system paths")}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
