#pragma once

#include <optional>

#include "platform/path.h"

namespace orva {

/// The first browser of the Chromium family on "PATH", or else in the system's usual places. Blocks, and
/// is safe from any thread.
std::optional<Path> installed_browser();

}  // namespace orva
