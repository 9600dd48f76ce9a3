#pragma once

// Instants to the millisecond, and the fixed-width UTC text in which sessions store and exchange them.

#include <chrono>
#include <string>
#include <string_view>

#include "core/error.h"

namespace orva {

using Timestamp = std::chrono::sys_time<std::chrono::milliseconds>;

[[nodiscard]] Timestamp current_timestamp();

/// "2025-03-01T09:05:07.042Z". The width is fixed, so these texts sort as their times do. A time before
/// 1970 is written as the start of 1970.
[[nodiscard]] std::string format_utc_timestamp(Timestamp time);

/// Reads leniently: pieces that are no numbers are skipped, a missing time is midnight, months and days
/// carry over, and years before 1970 count as 1970. Fails with "PARSE_ERROR".
[[nodiscard]] CoreResult<Timestamp> parse_iso8601_timestamp(std::string_view text);

}  // namespace orva
