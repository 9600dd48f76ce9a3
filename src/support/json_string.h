#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace orva::detail {

/// The length of the beginning of `bytes` that a JSON string holds unescaped: up to the first quotation
/// mark, backslash or control character. Reading and writing spend most of their time here.
inline std::size_t unescaped_size(std::string_view bytes) {
    using Block = std::uint8_t __attribute__((vector_size(16)));
    std::size_t size = 0;
    for (; size + sizeof(Block) <= bytes.size(); size += sizeof(Block)) {
        Block block;
        std::memcpy(&block, bytes.data() + size, sizeof block);
        if (__builtin_reduce_or((block < 0x20) | (block == '"') | (block == '\\'))) break;
    }
    for (; size < bytes.size(); ++size) {
        const auto byte = static_cast<std::uint8_t>(bytes[size]);
        if (byte < 0x20 || byte == '"' || byte == '\\') break;
    }
    return size;
}

}  // namespace orva::detail
