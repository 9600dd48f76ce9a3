#pragma once

// config.json in the data folder: one object, with a section for each service. Every call blocks.

#include <string_view>

#include "platform/path.h"
#include "support/json.h"

namespace orva {

Result<Path> config_json_path();

/// The whole object; an empty one for a file that is missing, blank or null.
Result<Json> read_config_file(const Path& path);

/// Null when the section, or the file, is missing or cannot be read.
Json config_section(std::string_view name);

}  // namespace orva
