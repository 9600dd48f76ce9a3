#include "identity/body_settings.h"

#include "core/folders.h"
#include "identity/given_text.h"

namespace orva {
namespace {

/// Tells the cause alone.
IdentityFile<Json>::Failure failure_under(std::string_view code) {
    return [code](const SharedFileError& error) { return IdentityError::internal(code, error.cause); };
}

}  // namespace

BodySettings::BodySettings()
    : name_file_(body_name_path(), {}, failure_under("BODY_NAME_WRITE")),
      mode_file_(login_mode_path(), {}, failure_under("LOGIN_MODE_WRITE")) {}

Task<std::optional<std::string>> BodySettings::read_body_name() const {
    const auto content = (co_await name_file_.read()).value_or(std::nullopt).value_or(Json());
    co_return trimmed_or_none(string_member(content, "name"));
}

Task<IdentityResult<>> BodySettings::set_body_name(std::string name) {
    return name_file_.replace({{"name", trim(name)}});
}

// A file that says nothing clear asks, rather than let anybody in.
Task<LoginMode> BodySettings::read_login_mode() const {
    const auto content = co_await mode_file_.read();
    if (content && !*content) co_return LoginMode::Auto;
    const auto text = content ? string_member(**content, "mode") : std::nullopt;
    co_return parse_enum<LoginMode>(text.value_or("")).value_or(LoginMode::AlwaysAsk);
}

Task<IdentityResult<>> BodySettings::set_login_mode(LoginMode mode) {
    return mode_file_.replace({{"mode", mode}});
}

}  // namespace orva
