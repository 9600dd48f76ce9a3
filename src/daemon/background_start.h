#pragma once

// Both calls block, for up to ten seconds, and belong to a thread that has no loop.

#include <cstdint>

#include "support/result.h"

namespace orva {

/// Runs this program again, detached and with its output appended to the log, and waits until it serves
/// `port`. A child that is too slow is reported, and left running.
Result<> start_background(std::uint16_t port);

/// Waits until `port` can be bound on loopback.
Result<> wait_for_free_port(std::uint16_t port);

}  // namespace orva
