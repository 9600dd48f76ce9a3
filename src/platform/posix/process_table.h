#pragma once

// What the other sources of this folder need of /proc.

#include <string_view>

#include <sys/types.h>

#include "platform/io_error.h"
#include "platform/path.h"

namespace orva::posix {

/// `process` is an id or "self". The path is that which was started, even if the file is gone since.
IoResult<Path> executable_of(std::string_view process);

/// Kills `root`, the process group and the session that it leads or led, and the descendants of them all.
void kill_family(pid_t root);

}  // namespace orva::posix
