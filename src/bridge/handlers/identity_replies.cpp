#include "bridge/handlers/identity_replies.h"

#include "bridge/local_caller.h"

namespace orva {
namespace {

int status_of(IdentityError::Kind kind) {
    using enum IdentityError::Kind;
    switch (kind) {
    case Invalid: return 400;
    case Forbidden: return 403;
    case NotFound: return 404;
    case Conflict: return 409;
    case Full: return 429;
    case Internal: break;
    }
    return 500;
}

}  // namespace

Response to_response(const IdentityError& error) {
    return to_response(FlatError{error.message, error.code, status_of(error.kind)});
}

Json local_user_to_json(const LocalUser& user) {
    return {{"fingerprint", user.fingerprint},
            {"nickname", user.nickname},
            {"created_at", user.created_at},
            {"last_seen", user.last_seen},
            {"avatar", user.avatar}};
}

// While no API token is set, anybody may do all that the owner may, and this machine is let in as before.
Locality locality_of(const Credentials& credentials, const Request& request) {
    const bool local =
        credentials.auth_token ? shows_owner_token(credentials, request) : is_local_caller(request);
    return local ? Locality::Local : Locality::Remote;
}

IdentityResult<Profile> profile_of(const AuthIdentity& caller, std::string_view refusal) {
    using enum AuthIdentity::Kind;
    if (caller.kind == Owner || caller.kind == Unrestricted) return Profile();
    if (caller.kind == User) return Profile(caller.id);
    return fail(IdentityError::forbidden(std::string(refusal)));
}

}  // namespace orva
