#pragma once

// Which sessions an agent's tools may change. Belongs to the event loop.

#include <memory>
#include <string>

#include "core/tool.h"
#include "runtime/session_registry.h"
#include "storage/session_storage.h"

namespace orva {

/// Whether a tool that `caller` runs may change the session `id`: only a session of the caller's own owner,
/// by its live key or, when it is only stored, by its stored key. An id that neither knows is nobody's
/// session, and stays the tool's to use. `store` may be null.
Task<bool> may_change_session(const SessionRegistry& sessions, std::shared_ptr<SessionStorage> store,
                              const ToolContext& caller, std::string id);

}  // namespace orva
