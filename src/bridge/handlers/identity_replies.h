#pragma once

// What the handlers of the owner, the users and the devices have in common.

#include "bridge/api_error.h"
#include "bridge/auth_identity.h"
#include "identity/identity_services.h"

namespace orva {

using IdentityReply = IdentityResult<Json>;

/// As a `FlatError`.
Response to_response(const IdentityError& error);

/// Never with the key.
Json local_user_to_json(const LocalUser& user);

/// Local for whoever shows the owner's token: from anywhere else, and from any other program or page here,
/// the owner's public fingerprint buys nothing.
Locality locality_of(const Credentials& credentials, const Request& request);

/// Whose devices the caller manages. Anybody but the owner and users is refused with `refusal`.
IdentityResult<Profile> profile_of(const AuthIdentity& caller, std::string_view refusal);

}  // namespace orva
