#pragma once

// Who may call what. Paths are compared raw, as the router compares them.

#include <string_view>

#include "net/http.h"

namespace orva {

/// What a presented token has turned out to be.
enum class TokenClass {
    Api,
    Device,
    BoundDevice,  ///< A paired device that belongs to a user.
    Node,
    User,
    Revoked,
    Unknown,  ///< Makes its bearer a guest.
};

/// Whether the request passes without any token, and so without an identity.
bool is_public(Method method, std::string_view path);

/// Whether the bearer of such a token may make a request that is not public.
bool admits(TokenClass token, Method method, std::string_view path);

}  // namespace orva
