#pragma once

// The system's cryptographic random source. May be called from any thread.

#include <cstdint>
#include <span>
#include <string>

#include "support/bytes.h"

namespace orva {

void fill_random(std::span<std::uint8_t> bytes);
std::string random_bytes(std::size_t count);
Bytes32 random_key();

/// A number from 0 to `bound` - 1, each equally likely.
std::uint32_t random_below(std::uint32_t bound);

/// A version 4 UUID in lower case, with hyphens.
std::string new_uuid();

}  // namespace orva
