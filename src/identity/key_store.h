#pragma once

// The owner's master key, as `master_key.json` holds it. A body without one is waiting to be set up.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.h"
#include "identity/keys.h"

namespace orva {

enum class KeyKind { Random, Passphrase };

constexpr auto names_of(Tag<KeyKind>) {
    return enum_names<KeyKind>({{KeyKind::Random, "random"}, {KeyKind::Passphrase, "passphrase"}});
}

/// Wiped when it is discarded.
struct KeyStore {
    static constexpr std::uint32_t current_version = 1;

    ~KeyStore();

    std::uint32_t version = current_version;
    KeyKind kind = KeyKind::Random;
    std::optional<std::string> salt = {};  ///< Of a passphrase key, in base64.
    SecretKey key = {};
    std::uint64_t created_at = 0;  ///< Unix seconds.
    std::optional<std::string> name = {};
    std::optional<std::string> avatar = {};
};

constexpr auto fields_of(Tag<KeyStore>) {
    return fields("KeyStore", required("version", &KeyStore::version), required("kind", &KeyStore::kind),
                  nullable("salt", &KeyStore::salt).omit_if_absent(), required("key_b64", &KeyStore::key),
                  required("created_at", &KeyStore::created_at),
                  defaulted("name", &KeyStore::name).omit_if_absent(),
                  defaulted("avatar", &KeyStore::avatar).omit_if_absent());
}

void zeroize_keystore(KeyStore& store);

KeyStore make_random_keystore();

/// Slow on purpose: run it on the blocking pool.
Result<KeyStore> make_passphrase_keystore(std::string_view passphrase);

/// Reads the file anew; nothing when there is none.
Task<Result<std::optional<KeyStore>>> load_keystore();
/// `load_keystore`, on the calling thread.
Result<std::optional<KeyStore>> load_keystore_now();

/// For those to whom a file that does not load means that there is no owner.
Task<std::optional<KeyStore>> keystore_load_ok();

}  // namespace orva
