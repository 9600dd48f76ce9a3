#pragma once

// Times as the tools read and write them: whole seconds since 1970, in UTC. Those that `verify` reads come
// from a model, which may well give milliseconds, so they reach far beyond the range of the system's clock.

#include <cstdint>
#include <optional>
#include <string>

#include "support/json.h"

namespace orva {

/// A whole number of seconds, or a text such as "2025-03-01T09:05:07Z". A fraction of a second is ignored,
/// fields carry over, and a time before 1970 is 0.
std::optional<std::uint64_t> parse_mtime_after(const Json& value);

/// "2025-03-01T09:05:07Z".
std::string format_unix_time(std::uint64_t seconds);

}  // namespace orva
