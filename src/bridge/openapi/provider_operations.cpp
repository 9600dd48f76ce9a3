#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area provider_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "providers", .operations = {
        {Get, "/api/v1/config", "get_config", {json(200, "Config retrieved successfully")}},
        {Post, "/api/v1/config", "post_config",
         {json(200, "Config updated successfully"), {400, "Invalid config"}},
         any_value()},
        {Get, "/api/v1/providers/config", "get_config_providers", {json(200, "Config providers retrieved")}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
