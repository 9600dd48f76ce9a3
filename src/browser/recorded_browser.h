#pragma once

#include <cstdint>
#include <optional>

#include "platform/process.h"

namespace orva {

/// The process that the browser PID file of the daemon on `port` names, if it lives and its command line
/// names that daemon's profile folder. A stale file's id may belong to any program by now. Blocks.
std::optional<ProcessId> find_recorded_browser(const Path& data_folder, std::uint16_t port);

}  // namespace orva
