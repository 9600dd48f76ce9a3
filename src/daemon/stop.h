#pragma once

#include "support/result.h"

namespace orva {

/// Kills the daemons of every port and the browsers that they leave, clears their PID files away and prints
/// what it did. Fails, once all files are handled, when a daemon survived; that one keeps its file. Blocks.
Result<> stop_daemons();

}  // namespace orva
