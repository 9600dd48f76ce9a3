#pragma once

#include <string>
#include <vector>

#include "providers/provider_registry.h"

namespace orva {

/// Learns from a finished turn: writes skills, and with a provider called "orva" also notes in the
/// project's memory file. Its failures are only logged.
Task<> run_background_review(std::vector<Message> messages, std::string session_id,
                             const ProviderRegistry& providers);

}  // namespace orva
