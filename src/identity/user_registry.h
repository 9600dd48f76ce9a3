#pragma once

// The body's users, as `users.json` holds them. Nothing keeps them in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "identity/keys.h"

namespace orva {

struct LocalUser {
    /// Names the user everywhere, and is enough to sign in: public routes show only its beginning.
    std::string fingerprint;
    std::string nickname;
    SecretText key_b64;                           ///< Decoded, and so checked, only where it is used.
    std::uint64_t created_at = 0;                 ///< Unix seconds.
    std::optional<std::uint64_t> last_seen = {};  ///< The last activation, in Unix seconds.
    std::optional<std::string> avatar = {};
};

constexpr auto fields_of(Tag<LocalUser>) {
    return fields("LocalUser", required("fingerprint", &LocalUser::fingerprint),
                  required("nickname", &LocalUser::nickname), required("key_b64", &LocalUser::key_b64),
                  required("created_at", &LocalUser::created_at),
                  nullable("last_seen", &LocalUser::last_seen),
                  defaulted("avatar", &LocalUser::avatar).omit_if_absent());
}

struct UserRegistry {
    /// The first user with exactly that fingerprint, or null.
    LocalUser* find_user(std::string_view fingerprint);

    bool was_owners(std::string_view fingerprint) const;

    std::vector<LocalUser> users;  ///< In the order in which they entered.
    /// The fingerprints of the owner's keys, the present one's too: each is remembered when it becomes the
    /// owner's. Each is shown to every caller while it is the owner's, and so proves nothing afterwards.
    std::vector<std::string> former_owners = {};
};

constexpr auto fields_of(Tag<UserRegistry>) {
    return fields("UserRegistry", required("users", &UserRegistry::users),
                  defaulted("former_owners", &UserRegistry::former_owners).omit_if_empty());
}

/// For those to whom a file that does not load holds no users.
Task<UserRegistry> user_registry_or_empty();
/// `user_registry_or_empty`, on the calling thread.
UserRegistry user_registry_or_empty_now();

/// The fingerprint of the user whose bearer token this is.
Task<std::optional<std::string>> find_user_by_auth_token(std::string token);

}  // namespace orva
