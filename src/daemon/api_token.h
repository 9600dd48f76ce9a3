#pragma once

#include <string>

namespace orva {

/// The owner's bearer token: from "ORVA_TOKEN", else from the token file, else a new one. It is kept in that
/// file, so that front ends stay paired over restarts, and is never printed. Blocks.
std::string load_or_create_token();

}  // namespace orva
