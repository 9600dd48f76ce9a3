#pragma once

// Moves memories between bodies as one JSON file. Both operations open `memory_db_path` by themselves, and
// a daemon may be using it meanwhile; where the daemon would not start for want of a profile, they fail
// before anything is made.

#include "async/task.h"
#include "platform/path.h"
#include "support/result.h"

namespace orva {

/// Writes every memory to `file`, chosen as a `PrivateDestination`, and prints how many, and from which
/// database: on standard error when the memories go to standard output.
Task<Result<>> export_memories(Path file);

/// Stores the memories of `file`, which may begin with a byte-order mark, replacing those with the same ids,
/// and prints how many, and in which database. A pipe or terminal, such as "/dev/stdin", is read to its end.
/// Stops at the first bad entry; those before it stay stored.
Task<Result<>> import_memories(Path file);

}  // namespace orva
