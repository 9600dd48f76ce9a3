#pragma once

// The routes of model providers, their keys and models, below "/api/v1/providers", "/api/v1/config" and
// "/api/v1/models".

#include "bridge/api_error.h"
#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

/// Registers the provider that the body describes. Any JSON will do: every member has a default.
Json post_config(BridgeState& state, JsonBody<Json> body);

ApiResult<> set_provider_auth(BridgeState& state, PathParam provider, TextBody body);
Json delete_provider_auth(BridgeState& state, PathParam provider);

// The daemon has no catalogue of models and no OAuth sign-in, and shows no key; these replies are fixed.
Json get_config();
Json list_providers();
Json get_providers_auth();
Json get_config_providers();
Json list_models();
Json list_available_models();
Json provider_oauth_authorize(PathParam);
Json provider_oauth_callback(PathParam);

}  // namespace orva
