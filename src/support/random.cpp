/*
 * Draws all randomness from libsodium, with `detail::start_sodium` called before each use. Keys,
 * byte strings and UUIDs are filled through `fill_random`.
 */
#include "support/random.h"

#include <sodium.h>

#include "support/crypto.h"
#include "support/encoding.h"

namespace orva {

void fill_random(std::span<std::uint8_t> bytes) {
    detail::start_sodium();
    if (!bytes.empty()) randombytes_buf(bytes.data(), bytes.size());
}

std::string random_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    fill_random({reinterpret_cast<std::uint8_t*>(bytes.data()), count});
    return bytes;
}

Bytes32 random_key() {
    Bytes32 key;
    fill_random(key);
    return key;
}

std::uint32_t random_below(std::uint32_t bound) {
    detail::start_sodium();
    // Avoids the bias of a plain remainder; a bound of 0 or 1 gives 0.
    return randombytes_uniform(bound);
}

std::string new_uuid() {
    std::array<std::uint8_t, 16> bytes;
    fill_random(bytes);
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // The version.
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // The variant.
    std::string text = hex_encode(bytes);
    // Each offset counts the hyphens already inserted, so the order matters: 32 digits become
    // groups of 8-4-4-4-12.
    for (const std::size_t offset : {8U, 13U, 18U, 23U}) text.insert(offset, 1, '-');
    return text;
}

}  // namespace orva
