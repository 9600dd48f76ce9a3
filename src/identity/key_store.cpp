/*
 * Makes a master key, at random or from a passphrase, and loads it back from its file. A missing
 * file passes through as an empty optional, while a bad file or another version becomes an error.
 * The coroutines build on the one blocking loader.
 */
#include "identity/key_store.h"

#include "core/folders.h"
#include "core/shared_file.h"
#include "support/encoding.h"
#include "support/random.h"
#include "support/time.h"

namespace orva {

KeyStore::~KeyStore() {
    zeroize_keystore(*this);
}

void zeroize_keystore(KeyStore& store) {
    store.version = 0;
    store.created_at = 0;
    wipe(store.key.bytes);
    // Each text is overwritten before its reset, which alone would free the memory with the
    // characters still in it.
    for (std::optional<std::string>* text : {&store.salt, &store.name, &store.avatar}) {
        if (*text) wipe(**text);
        text->reset();
    }
}

KeyStore make_random_keystore() {
    return {.kind = KeyKind::Random, .key = {random_key()}, .created_at = unix_seconds()};
}

Result<KeyStore> make_passphrase_keystore(std::string_view passphrase) {
    const std::string salt = random_bytes(argon2_salt_size);
    // The key is derived from the raw salt bytes, not from the base64 that the store keeps.
    const SecretKey key = TRY(derive_passphrase_key(passphrase, salt));
    return KeyStore{
        .kind = KeyKind::Passphrase, .salt = base64_encode(salt), .key = key, .created_at = unix_seconds()};
}

Result<std::optional<KeyStore>> load_keystore_now() {
    auto read = read_shared_file_now<KeyStore>(master_key_path());
    if (!read) {
        const SharedFileError& error = read.error();
        if (error.step != SharedFileError::Step::Parse) return fail(error.text());
        return fail("archivo de llaves inválido {}: {}", error.path, error.cause);
    }
    const std::optional<KeyStore>& store = *read;
    if (store && store->version != KeyStore::current_version) {
        return fail("versión de keystore no soportada: {} (se esperaba {})", store->version,
                    KeyStore::current_version);
    }
    return *std::move(read);
}

Task<Result<std::optional<KeyStore>>> load_keystore() {
    return blocking([] { return load_keystore_now(); });
}

Task<std::optional<KeyStore>> keystore_load_ok() {
    // An error and a missing file both end as an empty optional, so a file of version 2 counts as
    // no key.
    co_return (co_await load_keystore()).value_or(std::nullopt);
}

}  // namespace orva
