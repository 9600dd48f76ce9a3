#pragma once

#include <cstdint>

#include "support/result.h"

namespace orva {

/// Builds and wires every service, and serves the API at `port` on this thread, which must have no loop.
/// Returns when the daemon cannot start, and once it has shut down after Ctrl-C or the like; otherwise it
/// runs until its process is killed.
Result<> run_daemon(std::uint16_t port);

}  // namespace orva
