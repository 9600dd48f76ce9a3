/*
 * Computes digests, message codes and derived keys with libsodium, and a SipHash-1-3 written out
 * here. `hkdf_sha256` is two calls of `hmac_sha256`, and inputs that may be empty pass through
 * `data_of` on their way to the library.
 */
#include "support/crypto.h"

#include <bit>
#include <stdexcept>

#include <sodium.h>

#include "support/encoding.h"

namespace orva {
namespace {

/// libsodium refuses the null pointer that an empty view may hold.
const std::uint8_t* data_of(ByteView bytes) {
    static constexpr std::uint8_t nothing = 0;
    return bytes.empty() ? &nothing : bytes.data();
}

/// libsodium has only SipHash-2-4.
class SipHash13 {
public:
    // The single round for each word is the 1 in SipHash-1-3, and the three in `finish` are the 3.
    void absorb(std::uint64_t word) {
        v3_ ^= word;
        round();
        v0_ ^= word;
    }

    std::uint64_t finish() {
        v2_ ^= 0xFF;
        for (int i = 0; i < 3; ++i) round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round() {
        half_round(v0_, v1_, v2_, v3_, 13, 16);
        half_round(v2_, v1_, v0_, v3_, 17, 21);
    }

    static void half_round(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t& d, int b_turn,
                           int d_turn) {
        a += b;
        c += d;
        b = std::rotl(b, b_turn) ^ a;
        d = std::rotl(d, d_turn) ^ c;
        a = std::rotl(a, 32);
    }

    std::uint64_t v0_ = 0x736f6d6570736575;
    std::uint64_t v1_ = 0x646f72616e646f6d;
    std::uint64_t v2_ = 0x6c7967656e657261;
    std::uint64_t v3_ = 0x7465646279746573;
};

// The bytes 0x01, 0x02 give 0x0201 on any machine. Takes at most 8 bytes, as a longer shift would
// be undefined; none give 0.
std::uint64_t little_endian(ByteView bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

}  // namespace

void detail::start_sodium() {
    // Runs once even when threads race for it. A failure is remembered, so later calls throw too.
    static const bool started = sodium_init() >= 0;
    if (!started) throw std::runtime_error("libsodium could not be initialised");
}

Bytes32 sha256(ByteView bytes) {
    Bytes32 digest;
    crypto_hash_sha256(digest.data(), data_of(bytes), bytes.size());
    return digest;
}

std::string sha256_hex(ByteView bytes) {
    return hex_encode(sha256(bytes));
}

Bytes32 hmac_sha256(ByteView key, ByteView message) {
    crypto_auth_hmacsha256_state state;
    Bytes32 digest;
    crypto_auth_hmacsha256_init(&state, data_of(key), key.size());
    crypto_auth_hmacsha256_update(&state, data_of(message), message.size());
    crypto_auth_hmacsha256_final(&state, digest.data());
    return digest;
}

Bytes32 hkdf_sha256(ByteView salt, ByteView key, ByteView info) {
    Bytes32 extracted = hmac_sha256(salt, key);
    // One HMAC yields all 32 bytes of output, so the expansion stops at its first block, whose
    // counter byte is 1.
    const Bytes32 first_block = hmac_sha256(extracted, std::string(info.chars()) + '\x01');
    wipe(extracted);
    return first_block;
}

Result<Bytes32> argon2id(ByteView password, ByteView salt, Argon2Cost cost) {
    static_assert(argon2_salt_size == crypto_pwhash_argon2id_SALTBYTES);
    // `crypto_pwhash` is not told the salt's length and would read past a shorter one.
    if (salt.size() != argon2_salt_size) return fail("the salt must have {} bytes", argon2_salt_size);
    detail::start_sodium();
    Bytes32 key;
    // The memory is widened before it is multiplied: 4194304 KiB times 1024 is 2^32, which wraps
    // to 0 in 32 bits.
    const int status = crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(data_of(password)),
                                     password.size(), salt.data(), cost.passes,
                                     std::size_t{cost.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13);
    if (status != 0) return fail("Argon2id could not run with {} KiB of memory", cost.memory_kib);
    return key;
}

std::uint64_t siphash13(ByteView bytes) {
    SipHash13 hash;
    const std::uint64_t size = bytes.size();
    for (; bytes.size() >= 8; bytes = bytes.subspan(8)) hash.absorb(little_endian(bytes.first(8)));
    // The last word holds the 0 to 7 bytes left over, with the length modulo 256 in its top byte.
    // Of 11 bytes the loop takes 8, three fill bits 0 to 23, and 11 goes into bits 56 to 63.
    hash.absorb(little_endian(bytes) | size << 56);
    return hash.finish();
}

bool constant_time_equal(ByteView left, ByteView right) {
    return left.size() == right.size() && sodium_memcmp(data_of(left), data_of(right), left.size()) == 0;
}

void wipe(std::span<std::uint8_t> bytes) {
    if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
}

void wipe(std::string& text) {
    // Growing to the capacity moves no storage, and brings what an earlier, longer text left
    // behind the end within reach.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace orva
