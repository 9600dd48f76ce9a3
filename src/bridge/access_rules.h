#pragma once

// Who may call what. Paths are compared raw, as the router compares them.

#include <string_view>

#include "identity/credentials.h"
#include "net/http.h"

namespace orva {

/// Whether the request passes without any token, and so without an identity.
bool is_public(Method method, std::string_view path);

/// Whether a page of another site may make the request whatever it bears, as it may check the health.
bool is_open_to_every_page(Method method, std::string_view path);

/// Whether a page of another site needs the owner's token for the request, where anybody else's token is
/// not enough: a public request that would file something in the owner's name, or hand out what was filed.
bool needs_owner_token_from_other_sites(Method method, std::string_view path);

/// Whether the bearer of such a token may make a request that is not public.
bool admits(TokenClass token, Method method, std::string_view path);

}  // namespace orva
