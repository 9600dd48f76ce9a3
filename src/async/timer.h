#pragma once

// Waiting on the loop's clock. Loop thread only.

#include "async/task.h"

namespace orva {

Task<> sleep_until(Deadline deadline);
Task<> sleep_for(Duration duration);

/// Lets the other tasks that are ready run first.
Task<> yield_now();

}  // namespace orva
