#pragma once

// The routes of the owner and of the body itself, below "/api/v1/auth".

#include "bridge/handlers/identity_replies.h"
#include "bridge/state.h"

namespace orva {

struct AuthSetupRequest {
    std::optional<std::string> token;
    std::optional<std::string> name;
    std::optional<std::string> kind;  ///< "random" or "passphrase", exactly; "random" when absent.
    std::optional<SecretText> passphrase;
};

constexpr auto fields_of(Tag<AuthSetupRequest>) {
    return fields("AuthSetupRequest", defaulted("token", &AuthSetupRequest::token),
                  defaulted("name", &AuthSetupRequest::name), defaulted("kind", &AuthSetupRequest::kind),
                  defaulted("passphrase", &AuthSetupRequest::passphrase));
}

struct OwnerLoginRequest {
    std::string fingerprint;
};

constexpr auto fields_of(Tag<OwnerLoginRequest>) {
    return fields("OwnerLoginRequest", required("fingerprint", &OwnerLoginRequest::fingerprint));
}

Task<Json> auth_status(BridgeState& state);

/// The reply's "public_key" is, despite its name, the secret master key.
Task<IdentityReply> setup_auth(BridgeState& state, JsonBody<AuthSetupRequest> body);
Json disable_auth(BridgeState& state);
Task<IdentityReply> export_key();

/// Anybody can learn the fingerprint, so the token in the reply must never admit its bearer as the owner.
Task<IdentityReply> owner_login(BridgeState& state, const Request& request, JsonBody<OwnerLoginRequest> body);
Task<IdentityReply> logout(BridgeState& state);
Task<IdentityReply> update_owner(BridgeState& state, JsonBody<Json> body);

Task<Json> get_body_name(BridgeState& state);
Task<IdentityReply> set_body_name(BridgeState& state, JsonBody<Json> body);
Task<Json> get_login_mode(BridgeState& state);
Task<IdentityReply> set_login_mode(BridgeState& state, JsonBody<Json> body);

}  // namespace orva
