#pragma once

// The one date format of HTTP headers, for "Date", "Last-Modified" and conditional requests. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "support/time.h"

namespace orva {

/// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string format_http_date(SystemTime time);

/// Reads what `format_http_date` writes.
std::optional<std::chrono::sys_seconds> parse_http_date(std::string_view text);

}  // namespace orva
