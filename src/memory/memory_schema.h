#pragma once

#include "platform/path.h"
#include "storage/sqlite.h"

namespace orva {

/// Opens `memory.db` with its table in the current form. Blocks.
Result<sqlite::Connection> connect_to_memory_db(const Path& path);

}  // namespace orva
