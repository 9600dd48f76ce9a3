#pragma once

#include <memory>

#include "core/todo_store.h"
#include "core/tool.h"
#include "runtime/session_registry.h"
#include "storage/tool_storage.h"

namespace orva {

/// `todowrite`: replaces a session's task list at once, and stores it in the background. Never fails. The
/// sessions of another owner than the calling session's keep their lists.
[[nodiscard]] std::unique_ptr<Tool> make_todowrite_tool(const SessionRegistry& sessions, TodoStore& todos,
                                                        ToolStorage storage);

}  // namespace orva
