#pragma once

#include <memory>

#include "core/todo_store.h"
#include "core/tool.h"
#include "storage/tool_storage.h"

namespace orva {

/// `todowrite`: replaces a session's task list at once, and stores it in the background. Never fails.
[[nodiscard]] std::unique_ptr<Tool> make_todowrite_tool(TodoStore& todos, ToolStorage storage);

}  // namespace orva
