#include "core/config_file.h"

#include "core/folders.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {

Result<Path> config_json_path() {
    return TRY(data_dir()) / "config.json";
}

Result<Json> read_config_file(const Path& path) {
    const auto text = read_text_file(path);
    if (!text && !text.error().not_found()) return fail(text.error());
    if (!text || is_blank(*text)) return Json::object();

    Json document = TRY(parse_json(*text));
    if (document.is_null()) return Json::object();
    if (!document.is_object()) return fail("no es un objeto JSON");
    return document;
}

Json config_section(std::string_view name) {
    const Json document = config_json_path().and_then(read_config_file).value_or(Json());
    return member(document, name);
}

}  // namespace orva
