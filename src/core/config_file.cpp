#include "core/config_file.h"

#include "core/folders.h"
#include "core/shared_file.h"

namespace orva {

Result<> read_json(JsonReader& reader, ConfigDocument& document) {
    document.sections = Json::object();
    // A file emptied by hand holds no section yet.
    if (JsonReader rest = reader; rest.finish()) {
        reader = rest;
        return {};
    }
    if (reader.take_null()) return {};
    if (TRY(reader.peek()) != JsonReader::Kind::Object) return fail("no es un objeto JSON");
    document.sections = TRY(reader.read_value());
    return {};
}

void write_json(JsonWriter& writer, const ConfigDocument& document) {
    writer.value(document.sections);
}

Result<Path> config_json_path() {
    return TRY(data_dir()) / "config.json";
}

Json config_section(std::string_view name) {
    const auto path = config_json_path();
    if (!path) return Json();
    auto document = read_shared_file_now<ConfigDocument>(*path);
    if (!document || !*document) return Json();
    return member((*document)->sections, name);
}

}  // namespace orva
