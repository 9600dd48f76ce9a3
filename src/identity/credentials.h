#pragma once

// Belongs to the event loop. There is one, which the bridge and the cluster share by reference and never
// copy from, so a token that is replaced, cleared or revoked stops working everywhere at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/notifier.h"
#include "identity/devices.h"
#include "identity/keys.h"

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

struct TokenHolder {
    TokenClass token = TokenClass::Unknown;
    /// The token hash of a `Device`, the user's fingerprint for a `BoundDevice` or a `User`; else empty.
    std::string id = {};
};

/// Everything that admits a caller at this moment, but the users' keys, which stay in their file.
struct Credentials {
    Credentials() {
        devices.on_withdrawal = [this] { announce_withdrawal(); };
    }
    /// `devices` calls back into the one that made it.
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;

    /// Touches no file, and so never answers `User`: `find_user_by_auth_token` may still know an `Unknown`
    /// token. An empty token matches nothing.
    TokenHolder recognise(std::string_view token) const;

    /// Sets the node token and the owner hash from the master key, when one loads. For start-up.
    Task<> derive_from_master_key();

    /// Sets the node token and the owner hash from `key`, the owner's from now on.
    void take_master_key(const SecretKey& key);

    /// `Devices::revoke`, announced as a withdrawal whatever the outcome.
    Task<IdentityResult<>> revoke_device(std::string token_hash, Profile caller);

    /// After a device is revoked or a user deleted: whoever goes on acting on a token that was recognised
    /// before must recognise it again.
    void announce_withdrawal() {
        ++withdrawals;
        withdrawn.notify();
    }

    /// The owner's API token. Without one, the bridge's authentication is off.
    std::optional<std::string> auth_token;
    /// What this body shows to, and accepts from, the other bodies of its owner.
    std::optional<std::string> node_token;
    /// The owner's fingerprint.
    std::optional<std::string> owner_hash;

    Devices devices;

    /// How many withdrawals there have been; `withdrawn` wakes those who wait for the next.
    std::uint64_t withdrawals = 0;
    Notifier withdrawn;
};

}  // namespace orva
