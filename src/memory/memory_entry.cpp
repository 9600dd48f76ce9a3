#include "memory/memory_entry.h"

#include <array>

namespace orva {

std::uint64_t timestamp_seconds(std::uint64_t timestamp) {
    return timestamp_milliseconds(timestamp) / 1000;
}

std::uint64_t timestamp_milliseconds(std::uint64_t timestamp) {
    return timestamp > largest_timestamp_in_seconds ? timestamp : timestamp * 1000;
}

std::string_view display_name(MemoryKind kind) {
    constexpr std::array names{"Episodic", "Semantic", "Procedural", "Code"};
    return names[static_cast<std::size_t>(kind)];
}

}  // namespace orva
