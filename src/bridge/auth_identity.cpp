/*
 * Derives the key that marks a caller's records, and checks a record's key against it.
 */
#include "bridge/auth_identity.h"

#include "core/owner_key.h"

namespace orva {

std::optional<std::string> owner_key_for_identity(const AuthIdentity& identity) {
    using enum AuthIdentity::Kind;
    switch (identity.kind) {
    case Owner: return std::string(body_owner_key);
    case Node: return std::string(node_owner_key);
    case Device: return device_owner_key(identity.id);
    case User: return user_owner_key(identity.id);
    case Guest: return guest_owner_key(identity.id);
    case Unrestricted: break;
    }
    return std::nullopt;
}

bool identity_owns_key(const AuthIdentity& identity, const std::optional<std::string>& owner_key) {
    using enum AuthIdentity::Kind;
    if (identity.kind == Owner || identity.kind == Node || identity.kind == Unrestricted) return true;
    // The kinds that reach this line always have a key, so a record without one never matches and
    // is refused to them.
    return owner_key == owner_key_for_identity(identity);
}

}  // namespace orva
