#pragma once

// Undoing an agent's last edit, for the route that reverts a session. Loop thread only.

#include <string>
#include <vector>

#include "async/task.h"
#include "core/message.h"
#include "support/result.h"

namespace orva {

struct RevertFailure {
    enum class Kind { NothingToRevert, NotReversible, AlreadyModified, ReadFailed, WriteFailed };

    Kind kind;
    std::string message;
};

/// Undoes the history's last successful `edit` on disk, and yields its file. No backups are kept, so a
/// later `write` bars it, and so does a file that is no longer as the edit left it, or an edit that the
/// report of an older version describes, which cannot tell the edit's own text from other text. Takes its
/// turn on the file with the file tools.
Task<Result<std::string, RevertFailure>> revert_last_edit(std::vector<Message> history);

}  // namespace orva
