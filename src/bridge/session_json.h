#pragma once

// How several session routes show a session. Plain functions of their arguments.

#include <string>

#include "runtime/session_info.h"
#include "storage/stored_session.h"
#include "support/json.h"
#include "support/time.h"

namespace orva {

/// The members that every view of a session has: its title, provider and model as `config` holds them now.
Json session_to_json(const SessionInfo& info, const SessionConfig& config, const SessionTimes& times);

/// In milliseconds since 1970.
Json times_to_json(SystemTime created, SystemTime updated);
Json times_to_json(const SessionTimes& times);

}  // namespace orva
