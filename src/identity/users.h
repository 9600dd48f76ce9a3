#pragma once

// Every change to the users. Belongs to the event loop.

#include <optional>
#include <string>
#include <variant>

#include "async/mutex.h"
#include "identity/body_settings.h"
#include "identity/identity_file.h"
#include "identity/owner.h"
#include "identity/user_registry.h"

namespace orva {

struct SignedIn {
    LocalUser user;  ///< As it was before: `last_seen` tells of the previous sign-in.
    std::string token;
};

struct AwaitingApproval {
    std::string pairing_code;
    /// The fingerprint was shown as the owner's once, and so asks for an approval whatever the login mode.
    bool shown_as_owner = false;
};

using Activation = std::variant<SignedIn, AwaitingApproval>;

class Users {
public:
    Users(Credentials& credentials, Pairing& pairing, const BodySettings& settings);

    Task<IdentityResult<UserRegistry>> load() const;

    /// Makes a user with a new key.
    Task<IdentityResult<LocalUser>> register_user(std::string nickname, std::optional<std::string> avatar);

    /// Also revokes the user's devices, drops the user's waiting sign-ins and announces the withdrawal.
    /// Sessions and memories stay.
    Task<IdentityResult<>> remove(std::string fingerprint);

    /// A blank avatar, or none, removes it.
    Task<IdentityResult<LocalUser>> set_avatar(std::string fingerprint, std::optional<std::string> avatar);

    /// Signs the user in as the login mode says: at once, or with the token of an approved request that was
    /// filed from `address`. A fingerprint that was ever the owner's signs in at once only with the owner's
    /// token, whatever the mode: anybody may have read it then.
    Task<IdentityResult<Activation>> activate(std::string fingerprint, std::string address,
                                              Locality locality);

    /// `Pairing::approve`, unless a user approves who may no longer: one who signed in with a device token
    /// that has been revoked since its request was let in, or one who has been deleted since. Either would
    /// leave it a device. `approver_token` is the token that the approver presented; the owner's is not
    /// looked at.
    Task<IdentityResult<Approval>> approve_device(std::string code, std::optional<std::string> name,
                                                  Profile approver, std::string approver_token);

    /// `users.json`, for a change of another file that must not happen without one of it.
    const IdentityFile<UserRegistry>& file() const { return file_; }

private:
    Credentials& credentials_;
    Pairing& pairing_;
    const BodySettings& settings_;
    IdentityFile<UserRegistry> file_;
    /// Held by a deletion and by an approval, so that the approval either comes first or finds its approver
    /// gone.
    AsyncMutex membership_;
};

/// Makes a user of the holder of `key`, or renames the one who is.
LocalUser admit_user(UserRegistry& registry, const SecretKey& key, std::string_view nickname);

/// Adds the fingerprints to those that were the owner's, unless they are there.
void remember_owners(UserRegistry& registry, const std::vector<std::string>& fingerprints);

inline constexpr std::string_view may_not_approve = "solo usuarios o el dueño aprueban dispositivos";

}  // namespace orva
