#pragma once

#include <memory>

#include "core/tool.h"
#include "memory/sqlite_backend.h"

namespace orva {

/// `memory`: the agent's door to long-term memory. Without a `backend` it remembers until the daemon stops.
[[nodiscard]] std::unique_ptr<Tool> make_memory_tool(std::shared_ptr<SqliteMemoryBackend> backend);

}  // namespace orva
