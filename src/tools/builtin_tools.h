#pragma once

#include "core/tool_registry.h"

namespace orva {

class BrowserService;
class SqliteMemoryBackend;

/// What the built-in tools work with. All of it outlives the registry.
struct ToolServices {
    BrowserService& browser;
    std::shared_ptr<SqliteMemoryBackend> memory;  ///< Null when it could not be opened.
};

/// Registers every built-in tool, in the order in which models and front ends see them.
void register_builtin_tools(ToolRegistry& registry, const ToolServices& services);

}  // namespace orva
