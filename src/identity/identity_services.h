#pragma once

#include "identity/user_imports.h"

namespace orva {

/// All that can change who belongs to this body. There is one, since each service holds the lock of its
/// files. Belongs to the event loop.
struct IdentityServices {
    explicit IdentityServices(Credentials& credentials)
        : pairing(credentials), owner(credentials, pairing), users(credentials, pairing, settings) {}

    BodySettings settings;
    Pairing pairing;
    Owner owner;
    Users users;
    UserImports imports{users};
};

}  // namespace orva
