#pragma once

// Sets a file's time of change below the second, which the standard library cannot do on every system.

#include <chrono>

#include "platform/path.h"

namespace orva::test {

/// As precisely as the system keeps it: to the nanosecond on Linux, to 100 ns on Windows. Throws on failure.
void set_modified_time(const Path& path, std::chrono::system_clock::time_point time);

}  // namespace orva::test
