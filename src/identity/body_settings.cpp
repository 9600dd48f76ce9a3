#include "identity/body_settings.h"

#include "core/folders.h"
#include "identity/given_text.h"

namespace orva {
namespace {

Task<IdentityResult<>> replace(JsonFile<Json>& file, Json content, std::string_view error_code) {
    const auto turn = co_await file.lock();
    const auto written = co_await file.write(turn, std::move(content));
    co_return or_internal(error_code, written.map_error(&JsonFileError::cause));
}

}  // namespace

BodySettings::BodySettings() : name_file_(body_name_path()), mode_file_(login_mode_path()) {}

Task<std::optional<std::string>> BodySettings::read_body_name() const {
    co_return trimmed_or_none(string_member(co_await name_file_.read_or_empty(), "name"));
}

Task<IdentityResult<>> BodySettings::set_body_name(std::string name) {
    return replace(name_file_, {{"name", trim(name)}}, "BODY_NAME_WRITE");
}

// A file that says nothing clear asks, rather than let anybody in.
Task<LoginMode> BodySettings::read_login_mode() const {
    const auto content = co_await mode_file_.read();
    if (content && !*content) co_return LoginMode::Auto;
    const auto text = content ? string_member(**content, "mode") : std::nullopt;
    co_return parse_enum<LoginMode>(text.value_or("")).value_or(LoginMode::AlwaysAsk);
}

Task<IdentityResult<>> BodySettings::set_login_mode(LoginMode mode) {
    return replace(mode_file_, {{"mode", mode}}, "LOGIN_MODE_WRITE");
}

}  // namespace orva
