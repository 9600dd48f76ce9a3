#pragma once

// The routes of local users and of imported keys, below "/api/v1/auth/users".

#include "bridge/handlers/identity_replies.h"
#include "bridge/state.h"

namespace orva {

struct ImportRequest {
    std::string nickname;
    SecretText key_b64;
};

constexpr auto fields_of(Tag<ImportRequest>) {
    return fields("ImportRequest", required("nickname", &ImportRequest::nickname),
                  required("key_b64", &ImportRequest::key_b64));
}

Task<IdentityReply> list_users(BridgeState& state);
/// The only reply that ever holds a user's key.
Task<IdentityReply> register_user(BridgeState& state, JsonBody<Json> body);
Task<IdentityReply> delete_user(BridgeState& state, PathParam fingerprint);
Task<IdentityReply> update_user_avatar(BridgeState& state, PathParam fingerprint, JsonBody<Json> body);
Task<IdentityResult<Response>> activate_user(BridgeState& state, const Request& request, JsonBody<Json> body);

Task<IdentityReply> user_import(BridgeState& state, const Request& request, JsonBody<ImportRequest> body);
Task<Json> import_pending(BridgeState& state);
Task<IdentityReply> import_approve(BridgeState& state, JsonBody<Json> body);
Task<IdentityReply> import_reject(BridgeState& state, JsonBody<Json> body);
Task<Json> import_status(BridgeState& state, PathParam fingerprint);

}  // namespace orva
