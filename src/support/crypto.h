#pragma once

// Hashes and key derivation. Everything here may be called from any thread.

#include <cstdint>
#include <span>
#include <string>

#include "support/bytes.h"
#include "support/result.h"

namespace orva {

Bytes32 sha256(ByteView bytes);

/// The SHA-256 digest as 64 lower-case hexadecimal digits.
std::string sha256_hex(ByteView bytes);

Bytes32 hmac_sha256(ByteView key, ByteView message);

/// HKDF (RFC 5869) with SHA-256 and 32 bytes of output.
Bytes32 hkdf_sha256(ByteView salt, ByteView key, ByteView info);

struct Argon2Cost {
    std::uint32_t memory_kib;
    std::uint32_t passes;
};

inline constexpr std::size_t argon2_salt_size = 16;

/// Argon2id (RFC 9106) with one lane. Slow on purpose: run it on the blocking pool.
/// Fails when `salt` is not of `argon2_salt_size` bytes or the memory cannot be had.
Result<Bytes32> argon2id(ByteView password, ByteView salt, Argon2Cost cost);

/// SipHash-1-3 with both keys zero: a stable hash for identifiers and buckets, which keeps no secret.
std::uint64_t siphash13(ByteView bytes);

/// Compares in a time that depends on the lengths alone.
bool constant_time_equal(ByteView left, ByteView right);

/// Overwrites with zeros, in a way that the compiler cannot leave out.
void wipe(std::span<std::uint8_t> bytes);

/// Overwrites all the storage of `text`, and leaves it empty.
void wipe(std::string& text);

namespace detail {

/// Initialises libsodium on the first call.
void start_sodium();

}  // namespace detail
}  // namespace orva
