#pragma once

// Dates and numbers as the prompt writes them for the agent, in Spanish.

#include <cstdint>
#include <string>

namespace orva {

/// In local time: "jueves 05 mar 2026 · 14:07".
[[nodiscard]] std::string format_local_datetime(std::int64_t unix_milliseconds);

/// "1.234.567".
[[nodiscard]] std::string group_digits(std::uint64_t number);

}  // namespace orva
