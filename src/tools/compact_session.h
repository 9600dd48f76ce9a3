#pragma once

#include <memory>

#include "core/tool.h"
#include "runtime/session_registry.h"
#include "storage/tool_storage.h"

namespace orva {

/// `compact_session`: puts a summary in the place of all but a session's last ten messages, both in the
/// store and in the live session. No model is called. Only the calling session's owner's sessions count.
[[nodiscard]] std::unique_ptr<Tool> make_compact_session_tool(SessionRegistry& sessions, ToolStorage storage);

}  // namespace orva
