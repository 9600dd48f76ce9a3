#pragma once

// A fuzz target defines `fuzz`, and states with `require` what must hold of any input.

#include <cstdint>
#include <cstdlib>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "support/record.h"
#include "support/text.h"

namespace orva {

void fuzz(std::string_view bytes);

inline void require(bool holds, std::source_location where = std::source_location::current()) {
    if (holds) return;
    fmt::print(stderr, "{}:{}: does not hold\n", where.file_name(), where.line());
    std::abort();
}

/// Two texts from one input, which a line of "====" divides.
inline std::pair<std::string, std::string> two_texts(std::string_view bytes) {
    const auto [first, second] = split_once(bytes, "\n====\n").value_or(std::pair(bytes, ""));
    return {decode_lossy(first), decode_lossy(second)};
}

/// What reads as a `T` is written as a text that reads again, and to the same.
template <class T>
void require_round_trip(std::string_view bytes) {
    const auto value = read_record<T>(bytes);
    if (!value) return;
    const std::string written = to_text(*value);
    const auto again = read_record<T>(written);
    require(again && to_text(*again) == written);
}

}  // namespace orva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orva::fuzz({reinterpret_cast<const char*>(data), size});
    return 0;
}
