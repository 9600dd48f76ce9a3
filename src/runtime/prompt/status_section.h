#pragma once

// The three forms in which the state block gives the time, the body and its figures.

#include <string>

#include "runtime/prompt/state_block.h"

namespace orva {

/// The time and the body alone.
[[nodiscard]] std::string minimal_status(const StateRequest& request);

/// For a conversation that is under way.
[[nodiscard]] std::string compact_status(const StateRequest& request, const IndexStatistics& statistics);

[[nodiscard]] std::string full_status(const StateRequest& request, const IndexStatistics& statistics);

}  // namespace orva
