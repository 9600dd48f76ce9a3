#pragma once

#include "identity/user_imports.h"

namespace orva {

/// All that can change who belongs to this body. There is one, since each service holds the lock of its
/// files. Belongs to the event loop.
struct IdentityServices {
    explicit IdentityServices(Credentials& credentials)
        : pairing(credentials), users(credentials, pairing, settings), owner(credentials, pairing, users) {}

    BodySettings settings;
    Pairing pairing;
    Users users;
    Owner owner;
    UserImports imports{users};
};

}  // namespace orva
