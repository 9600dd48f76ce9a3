#include "bridge/handlers/skills.h"

#include "async/blocking.h"
#include "learning/skill_store.h"

namespace orva {
namespace {

ApiError answer_for(const SkillError& error) {
    using enum SkillError::Kind;
    switch (error.kind) {
    case InvalidName: return {error.message, "INVALID_NAME", 400};
    case InvalidUrl: return {error.message, "INVALID_URL", 400};
    case InvalidFormat: return {error.message, "INVALID_SKILL_FORMAT", 400};
    case NotFound: return api_error_not_found(error.message);
    case AlreadyInstalled: return {error.message, "ALREADY_INSTALLED", 409};
    case DownloadFailed: return {error.message, "DOWNLOAD_FAILED", 502};
    case System: break;
    }
    return api_error_internal(error.message);
}

}  // namespace

Task<Json> list_skills() {
    Json list = Json::array();
    for (const Skill& skill : co_await blocking(load_skills)) {
        list.push_back({{"name", skill.name},
                        {"description", skill.description},
                        {"confidence", skill.confidence},
                        {"source", skill.source},
                        {"installed", is_installed_source(skill.source)}});
    }
    co_return list;
}

Task<ApiResult<>> get_skill(PathParam name) {
    const auto skill =
        CO_TRY((co_await blocking([name] { return read_skill(*name); })).map_error(answer_for));
    co_return Json{
        {"name", skill.name},     {"description", skill.description}, {"confidence", skill.confidence},
        {"source", skill.source}, {"created", skill.created},         {"content", skill.content}};
}

Task<ApiResult<>> install_skill(JsonBody<Json> body) {
    const auto url = string_member(*body, "url");
    if (!url) co_return fail(ApiError{"Missing 'url' field", "MISSING_URL", 400});
    const auto skill = CO_TRY((co_await install_skill_from(*url)).map_error(answer_for));
    co_return Json{{"status", "installed"}, {"name", skill.name}, {"path", to_utf8(skill.path)}};
}

Task<ApiResult<>> delete_skill(PathParam name) {
    CO_TRY((co_await blocking([name] { return remove_skill(*name); })).map_error(answer_for));
    co_return Json{{"status", "removed"}, {"name", *name}};
}

}  // namespace orva
