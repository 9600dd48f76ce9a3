#pragma once

// A body's way from birth to an owner, and back. Belongs to the event loop.

#include <optional>
#include <string>

#include "identity/key_store.h"
#include "identity/pairing.h"

namespace orva {

/// Whether a request comes from the owner, who shows the owner's token, or from anybody else.
enum class Locality { Local, Remote };

struct OwnerSetup {
    std::optional<KeyKind> kind = KeyKind::Random;  ///< None for a kind that no key is made of.
    SecretText passphrase = {};  ///< Only for a key of that kind. Used as it is, and stored nowhere.
    std::optional<std::string> name = {};
    /// Unless blank, it replaces the API token until the daemon stops.
    std::optional<std::string> token = {};
};

/// What is absent stays as it is; a blank text clears.
struct OwnerChanges {
    std::optional<std::string> name = {};
    std::optional<std::string> avatar = {};
};

class Users;

class Owner {
public:
    Owner(Credentials& credentials, Pairing& pairing, Users& users);

    /// Makes the master key, unless one loads. The new key's fingerprint is remembered as the owner's before
    /// the key is written, and so is that of a key file that does not load, when it still names one; the
    /// file is kept beside the new one. Without that record nothing is written or moved.
    Task<IdentityResult<KeyStore>> set_up(OwnerSetup setup);

    Task<IdentityResult<KeyStore>> update(OwnerChanges changes);

    /// Deletes the master key and forgets the devices, the pairing requests and the node token, and ends
    /// what the devices have open. The API token stays, and so do the users and all data. The key's
    /// fingerprint is remembered as the owner's first, when the file still names one: without that record,
    /// nothing is deleted.
    Task<IdentityResult<>> log_out();

    /// For the start: remembers the fingerprint of the key that loads as the owner's, unless the users' file
    /// holds it already, as after a set-up of an older version. A failure is logged.
    Task<> remember_the_owner();

private:
    Credentials& credentials_;
    Pairing& pairing_;
    Users& users_;
};

struct OwnerSession {
    KeyStore store;
    /// The owner's user token, for the owner alone. Anybody else, who may merely have read the public
    /// fingerprint, gets one that admits nobody, so that it never becomes a user's when the owner's key does.
    std::string token;
};

/// For a caller who names the owner's fingerprint.
Task<IdentityResult<OwnerSession>> log_in_owner(std::string fingerprint, Locality locality);

/// The owner's fingerprint is public. Once the owner's key is also a user's, it would be enough to get that
/// user's token, so only the owner's token signs in with it.
IdentityError local_sign_in_only();

}  // namespace orva
