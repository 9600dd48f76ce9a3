/*
 * Turns keys into text and back, and derives tokens for separate uses from one 32-byte key. The
 * sign-in and node tokens come from derive_subkey, which mixes the key with a label, so the same
 * key gives the same token each time. Device tokens add fresh random bytes to that.
 */
#include "identity/keys.h"

#include <algorithm>

#include "support/encoding.h"
#include "support/random.h"

namespace orva {
namespace {

// Never change these: tokens already handed out, and the owner's other bodies, depend on them.
constexpr std::string_view subkey_salt = "orva-subkey-salt-1";
constexpr std::string_view bearer_label = "auth";
constexpr std::string_view node_label = "node-sync";
constexpr std::string_view remote_sign_in_label = "owner-login:remote";
constexpr std::string_view device_label_prefix = "pair:";
constexpr std::string_view device_token_prefix = "orva_pair_";

// 19456 KiB is 19 MiB. The cost is part of the hash, so changing it turns the same passphrase and
// salt into another key.
constexpr Argon2Cost passphrase_cost{.memory_kib = 19456, .passes = 2};

}  // namespace

Result<> read_json(JsonReader& reader, SecretKey& key) {
    const auto decoded = decode_key_b64_32(TRY(reader.read_string()));
    if (decoded) {
        key = *decoded;
        return {};
    }
    const KeyTextError& error = decoded.error();
    // An empty fault means that the text decoded, but to the wrong length: 16 bytes are reported
    // as 32 expected and 16 received. In both failures `key` keeps its old value.
    if (!error.base64_fault.empty()) return fail(error.base64_fault);
    return fail("key_b64 debe decodificar a {} bytes, se recibieron {}", key.bytes.size(),
                error.decoded_length);
}

void write_json(JsonWriter& writer, const SecretKey& key) {
    write_json(writer, SecretText{base64_encode(key.bytes)});
}

Result<> read_json(JsonReader& reader, SecretText& secret) {
    return read_json(reader, secret.text);
}

void write_json(JsonWriter& writer, const SecretText& secret) {
    writer.string(secret.text);
}

Result<SecretKey, KeyTextError> decode_key_b64_32(std::string_view text) {
    auto bytes = base64_decode(text);
    if (!bytes) return fail(KeyTextError{.base64_fault = std::move(bytes).error()});
    // Held in a SecretText before the length check, so that the decoded bytes are wiped on the
    // failing return too.
    const SecretText decoded{*std::move(bytes)};

    SecretKey key;
    if (decoded.text.size() != key.bytes.size()) {
        return fail(KeyTextError{.decoded_length = decoded.text.size()});
    }
    std::ranges::copy(ByteView(decoded.text), key.bytes.begin());
    return key;
}

std::string key_fingerprint(const SecretKey& key) {
    return sha256_hex(key.bytes);
}

SecretKey derive_subkey(const SecretKey& key, std::string_view label) {
    return {hkdf_sha256(subkey_salt, key.bytes, label)};
}

std::string derive_auth_token(const SecretKey& key) {
    return hex_encode(derive_subkey(key, bearer_label).bytes);
}

std::string derive_remote_sign_in_token(const SecretKey& master_key) {
    return hex_encode(derive_subkey(master_key, remote_sign_in_label).bytes);
}

std::string derive_node_token(const SecretKey& master_key) {
    return base64_encode(derive_subkey(master_key, node_label).bytes);
}

std::string mint_device_token(const SecretKey& key, std::string_view device_id) {
    constexpr std::size_t keyed_bytes = 8;
    std::array<std::uint8_t, 24> bytes;
    fill_random(bytes);
    const SecretKey subkey = derive_subkey(key, fmt::format("{}{}", device_label_prefix, device_id));
    // The first 8 bytes are mixed with the subkey and the other 16 stay as drawn. Because of the
    // draw, a second call for the same key and device gives another token, so a token cannot be
    // derived again later.
    for (std::size_t i = 0; i < keyed_bytes; ++i) bytes[i] ^= subkey.bytes[i];

    // 24 bytes need no padding, so these two letters are all that the URL-safe alphabet changes.
    std::string text = base64_encode(bytes);
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    return std::string(device_token_prefix) + text;
}

Result<SecretKey> derive_passphrase_key(std::string_view passphrase, ByteView salt) {
    auto tag = argon2id(passphrase, salt, passphrase_cost);
    if (!tag) return fail(std::move(tag).error());
    const SecretKey key{*tag};
    // `key` has its own copy and wipes only that, so the bytes in `tag` need a wipe here.
    wipe(*tag);
    return key;
}

}  // namespace orva
