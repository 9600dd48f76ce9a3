#pragma once

// The gzip format. Large inputs belong on the blocking pool.

#include <string>
#include <string_view>

#include "support/result.h"

namespace orva {

struct GzipError {
    std::string message;
    bool too_large = false;
};

/// At level 6, zlib's usual one. The header names no file, time or system.
std::string gzip_compress(std::string_view bytes);

/// Fails on damaged or cut input, and as soon as the output would pass `max_size` bytes.
Result<std::string, GzipError> gzip_decompress(std::string_view compressed, std::size_t max_size);

}  // namespace orva
