#pragma once

// The events that front ends read on the global stream, in the envelope that they expect. Plain functions
// of their arguments.

#include <string>
#include <string_view>

#include "runtime/events.h"
#include "support/json.h"

namespace orva {

/// {"directory":…,"payload":{"type":…,"properties":…}}
DomainEvent front_end_event(std::string_view directory, std::string_view type, Json properties);

/// `info` holds the session's "id" and what has changed.
DomainEvent session_updated_event(Json info);

DomainEvent session_busy_event(const std::string& id, const std::string& directory);

}  // namespace orva
