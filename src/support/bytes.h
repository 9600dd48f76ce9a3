#pragma once

// How binary data is held and handed over: keys and digests in a fixed array, anything else in a string,
// and any of the usual holders accepted as a parameter without a copy.

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

namespace orva {

/// A key or a digest. Binary data of any other length is held in a `std::string`.
using Bytes32 = std::array<std::uint8_t, 32>;

/// A parameter that takes bytes in any usual holder: a string, a literal, an array, a vector or a span.
class ByteView : public std::span<const std::uint8_t> {
public:
    using span::span;

    template <class Text>
        requires std::convertible_to<const Text&, std::string_view>
    ByteView(const Text& text)  // NOLINT(google-explicit-constructor)
        : span(reinterpret_cast<const std::uint8_t*>(std::string_view(text).data()),
               std::string_view(text).size()) {}

    ByteView(std::span<const std::uint8_t> bytes) : span(bytes) {}  // NOLINT(google-explicit-constructor)

    std::string_view chars() const { return {reinterpret_cast<const char*>(data()), size()}; }
};

}  // namespace orva
