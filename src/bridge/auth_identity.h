#pragma once

// Who is calling, and what is theirs. A plain value: a handler that wants it takes an `AuthIdentity`
// parameter. The handler of a public path has none to take.

#include <optional>
#include <string>

#include "net/extractors.h"

namespace orva {

struct AuthIdentity {
    enum class Kind {
        Owner,         ///< Has the API token.
        Device,        ///< Paired, and bound to no user.
        Node,          ///< Another body of the cluster.
        User,          ///< A registered user, or a device bound to one.
        Unrestricted,  ///< Anybody, while authentication is off.
        Guest,         ///< Has a bearer that nobody knows.
    };

    bool operator==(const AuthIdentity&) const = default;

    Kind kind = Kind::Guest;
    std::string id = {};  ///< A device's token hash or a user's fingerprint; else empty.
};

/// The key that marks what this caller creates: "owner", "node", "device:…", "user:…" or "guest:…".
/// An unrestricted caller leaves none.
std::optional<std::string> owner_key_for_identity(const AuthIdentity& identity);

/// The owner, nodes and unrestricted callers own everything, also what has no key. Any other caller owns
/// exactly what carries its own key.
bool identity_owns_key(const AuthIdentity& identity, const std::optional<std::string>& owner_key);

inline Result<AuthIdentity, Refusal> extract(Tag<AuthIdentity>, const Request& request) {
    return attached<AuthIdentity>(request);
}

}  // namespace orva
