#pragma once

#include <sys/types.h>

#include "platform/process.h"

namespace orva::posix {

/// Starts `command` as the leader of a new session, with default signal handling, `out` and `error` as
/// its outputs, the command's `passed` after them, and no other descriptor of ours.
IoResult<pid_t> spawn(const Command& command, const NativeHandle& out, const NativeHandle& error);

/// `spawn` for a command that `ends_with_us`.
IoResult<pid_t> spawn_ending_with_us(const Command& command, const NativeHandle& out,
                                     const NativeHandle& error);

}  // namespace orva::posix
