#include "bridge/auth_identity.h"

namespace orva {

std::optional<std::string> owner_key_for_identity(const AuthIdentity& identity) {
    using enum AuthIdentity::Kind;
    switch (identity.kind) {
    case Owner: return "owner";
    case Node: return "node";
    case Device: return "device:" + identity.id;
    case User: return "user:" + identity.id;
    case Guest: return "guest:" + identity.id;
    case Unrestricted: break;
    }
    return std::nullopt;
}

bool identity_owns_key(const AuthIdentity& identity, const std::optional<std::string>& owner_key) {
    using enum AuthIdentity::Kind;
    if (identity.kind == Owner || identity.kind == Node || identity.kind == Unrestricted) return true;
    return owner_key == owner_key_for_identity(identity);
}

}  // namespace orva
