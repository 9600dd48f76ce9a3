#pragma once

#include <chrono>

#include "core/error.h"
#include "storage/sqlite.h"

namespace orva {

/// Opens a session database, creates the tables and columns that it lacks, and gives free pages back. Blocks.
[[nodiscard]] CoreResult<sqlite::Connection> open_session_database(const Path& path,
                                                                   std::chrono::milliseconds busy_timeout);

}  // namespace orva
