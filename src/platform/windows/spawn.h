#pragma once

// How the process layer starts a child on Windows: within a job, so that ending it by force also ends all
// that it has started. Only for `platform/windows`.

#include "platform/process.h"
#include "platform/windows/system_call.h"

namespace orva::windows {

struct Child {
    ProcessId id = 0;
    NativeHandle process;
    NativeHandle job;  ///< Holds the child and all that it starts. Closing it ends none of them.
};

/// The exit code of a process that we end by force.
inline constexpr UINT killed_exit_code = 1;

/// Starts `command` with `out` and `error` as its outputs, and no other handle of ours. `console_flag` is
/// `CREATE_NO_WINDOW` or `DETACHED_PROCESS`.
IoResult<Child> spawn(const Command& command, const NativeHandle& out, const NativeHandle& error,
                      DWORD console_flag);

}  // namespace orva::windows
