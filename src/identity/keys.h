#pragma once

// The keys of the owner and of users, and all that is derived from them. May be used from any thread.

#include <string>
#include <string_view>

#include "support/crypto.h"
#include "support/record.h"

namespace orva {

/// 32 secret bytes, wiped when they are discarded. In JSON, their standard base64.
struct SecretKey {
    ~SecretKey() { wipe(bytes); }

    Bytes32 bytes = {};
};

Result<> read_json(JsonReader& reader, SecretKey& key);
void write_json(JsonWriter& writer, const SecretKey& key);

/// A text that holds or yields a key, wiped when it is discarded. In JSON, a plain string.
struct SecretText {
    ~SecretText() { wipe(text); }

    std::string text;
};

Result<> read_json(JsonReader& reader, SecretText& secret);
void write_json(JsonWriter& writer, const SecretText& secret);

/// Why a text is not the base64 of a key.
struct KeyTextError {
    std::string base64_fault = {};  ///< Empty when the text decodes, but to the wrong length.
    std::size_t decoded_length = 0;
};

Result<SecretKey, KeyTextError> decode_key_b64_32(std::string_view text);

/// The name under which the holder of `key` is known: its SHA-256 in hexadecimal.
std::string key_fingerprint(const SecretKey& key);

/// Different labels give unrelated keys.
SecretKey derive_subkey(const SecretKey& key, std::string_view label);

/// The bearer token of the user who holds `key`.
std::string derive_auth_token(const SecretKey& key);

/// What the owner's sign-in hands to a caller on another machine: a token of the same form as
/// `derive_auth_token`'s that nothing admits, also once `master_key` is a user's key too.
std::string derive_remote_sign_in_token(const SecretKey& master_key);

/// The token by which the bodies of one owner know each other.
std::string derive_node_token(const SecretKey& master_key);

/// A new, random bearer token for the device `device_id`.
std::string mint_device_token(const SecretKey& key, std::string_view device_id);

/// Slow on purpose: run it on the blocking pool. `salt` has `argon2_salt_size` bytes.
Result<SecretKey> derive_passphrase_key(std::string_view passphrase, ByteView salt);

}  // namespace orva
