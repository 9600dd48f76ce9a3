#pragma once

// Who may call what. Paths are compared raw, as the router compares them.

#include <string_view>

#include "identity/credentials.h"
#include "net/http.h"

namespace orva {

/// Whether the request passes without any token, and so without an identity.
bool is_public(Method method, std::string_view path);

/// Whether a public request is refused to a page of another site that does not show the owner's token.
bool is_refused_to_other_sites(Method method, std::string_view path);

/// Whether the bearer of such a token may make a request that is not public.
bool admits(TokenClass token, Method method, std::string_view path);

}  // namespace orva
