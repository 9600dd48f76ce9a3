#pragma once

// Waiting without an event loop, for the command line and for pool jobs. Blocking: never on the loop thread.

#include <thread>

#include "async/task.h"

namespace orva {

/// Blocks the thread until `condition` holds, asking at once and then after each `pause`. False when it
/// still does not after `limit`.
template <class Condition>
bool poll_until(Duration limit, Duration pause, Condition condition) {
    const Deadline deadline = deadline_after(limit);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace orva
