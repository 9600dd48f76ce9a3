#pragma once

#include "platform/path.h"
#include "support/result.h"

namespace orva {

/// Prints the file, and then whatever is added to it. Returns only when there is no file to read, or
/// nobody left to print to.
Result<> follow_log(const Path& path);

}  // namespace orva
