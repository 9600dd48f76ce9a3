#include "bridge/routes.h"

#include "bridge/handlers/events.h"
#include "bridge/handlers/providers.h"
#include "bridge/handlers/system.h"

namespace orva {
namespace {

using enum Method;

// clang-format off
const Route routes[] = {
    // Health and events
    {Get,    "/api/v1/health",                                  get_health},
    {Get,    "/global/health",                                  get_health},
    {Get,    "/api/v1/events",                                  global_event},

    // System
    {Get,    "/api/v1/commands",                                get_commands},
    {Get,    "/api/v1/mcp",                                     get_mcp},
    {Get,    "/api/v1/ptys/shells",                             pty_shells},
    {Delete, "/api/v1/ptys/{id}",                               pty_remove},

    // Providers and models
    {Get,    "/api/v1/config",                                  get_config},
    {Post,   "/api/v1/config",                                  post_config},
    {Patch,  "/api/v1/config",                                  post_config},
    {Get,    "/api/v1/providers",                               list_providers},
    {Get,    "/api/v1/providers/auth",                          get_providers_auth},
    {Get,    "/api/v1/providers/config",                        get_config_providers},
    {Put,    "/api/v1/providers/{providerID}/auth",             set_provider_auth},
    {Delete, "/api/v1/providers/{providerID}/auth",             delete_provider_auth},
    {Post,   "/api/v1/providers/{providerID}/oauth/authorize",  provider_oauth_authorize},
    {Post,   "/api/v1/providers/{providerID}/oauth/callback",   provider_oauth_callback},
    {Get,    "/api/v1/models",                                  list_models},
    {Get,    "/api/v1/models/available",                        list_available_models},
};
// clang-format on

}  // namespace

std::span<const Route> api_routes() {
    return routes;
}

}  // namespace orva
