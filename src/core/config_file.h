#pragma once

// config.json in the data folder: one object, with a section for each service. Every daemon on the home may
// change it, and so each change goes through a `SharedFile` of it. Every call blocks.

#include <string_view>

#include "platform/path.h"
#include "support/record.h"

namespace orva {

/// The whole of config.json.
struct ConfigDocument {
    Json sections = Json::object();
};

/// Blank text and null hold no section; anything but an object is refused.
Result<> read_json(JsonReader& reader, ConfigDocument& document);
void write_json(JsonWriter& writer, const ConfigDocument& document);

Result<Path> config_json_path();

/// Null when the section, or the file, is missing or cannot be read.
Json config_section(std::string_view name);

}  // namespace orva
