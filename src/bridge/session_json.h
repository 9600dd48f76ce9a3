#pragma once

// How several session routes show a session. Plain functions of their arguments.

#include <string>

#include "runtime/session_info.h"
#include "support/json.h"
#include "support/time.h"

namespace orva {

/// The members that every view of a session has. Its "time" is 0 and 0.
Json session_to_json(const SessionInfo& info, const std::string& title);

Json times_to_json(SystemTime created, SystemTime updated);

}  // namespace orva
