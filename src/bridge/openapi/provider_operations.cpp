#include "bridge/openapi/operation.h"

namespace orva::openapi {
namespace {

/// The chat-completions provider that the request registers, under its name, in place of one so named.
Schema provider_settings() {
    return object({}, {{"name", text("Nombre del proveedor; reemplaza al que ya se llame así.")},
                       {"model", text("Modelo del proveedor.")},
                       {"api_key", text("Clave de la API del proveedor.")},
                       {"base_url", text("Dirección de su API de chat completions.")}});
}

}  // namespace

Area provider_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "providers", .operations = {
        {Get, "/api/v1/config", "get_config", {json(200, "Config retrieved successfully")}},
        {Post, "/api/v1/config", "post_config",
         {json(200, "Config updated successfully"), {400, "Invalid config"}},
         provider_settings()},
        {Get, "/api/v1/providers/config", "get_config_providers", {json(200, "Config providers retrieved")}},
    }};
    // clang-format on
}

}  // namespace orva::openapi
