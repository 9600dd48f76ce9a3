#pragma once

// A body's whole database as one piece of data: taking it, and opening one that was received.

#include <cstdint>
#include <string>

#include "async/task.h"
#include "cluster/sync_item.h"
#include "platform/path.h"
#include "storage/session_storage.h"

namespace orva {

/// Folds the write-ahead log into the file, and yields the bytes of one consistent state of the database.
/// Trouble with the log is only logged. Blocks, for long if the database is busy.
Result<std::string> read_database_image(const Path& db_path);

/// The sessions in a received `image` that `read_news` keeps for `ours`. The image passes through a private
/// temporary file, which is always removed.
Task<Result<SyncItems>> read_news_in_image(std::string image, SessionStorage& ours);

/// Removes from `folder` what an earlier process of this program left of a received database when it was
/// killed: the database, its temporary file and SQLite's files beside it, of a process that has ended. Counts
/// the files removed. Blocks.
std::size_t remove_abandoned_incoming_databases(const Path& folder);

/// Puts a received `image` in the place of the database, which nobody may have open. An image that does not
/// open as a session store leaves the old file as it is. Blocks.
Result<> install_database_image(const Path& db_path, std::string_view image);

}  // namespace orva
