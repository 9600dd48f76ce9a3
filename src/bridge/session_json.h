#pragma once

// What several session routes say in the same way. Plain functions of their arguments.

#include <string>

#include "runtime/events.h"
#include "runtime/session_info.h"
#include "support/json.h"

namespace orva {

/// The members that every view of a session has. Its "time" is 0 and 0.
Json session_to_json(const SessionInfo& info, const std::string& title);

Json times_to_json(SystemTime created, SystemTime updated);

/// `info` holds the session's "id" and what has changed.
DomainEvent session_updated_event(Json info);

DomainEvent session_busy_event(const std::string& id, const std::string& directory);

}  // namespace orva
