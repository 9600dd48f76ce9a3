#pragma once

// Belongs to the event loop. Every read goes to the file, so a change made by hand is seen at once.

#include <optional>
#include <string>

#include "identity/error.h"
#include "identity/identity_file.h"

namespace orva {

enum class LoginMode {
    Auto,       ///< A user who names a registered fingerprint is signed in at once.
    AlwaysAsk,  ///< Each sign-in waits for an approval.
};

constexpr auto names_of(Tag<LoginMode>) {
    return enum_names<LoginMode>({{LoginMode::Auto, "auto"}, {LoginMode::AlwaysAsk, "always_ask"}});
}

/// The body's name and login mode. A missing or damaged name file reads as no name; a missing mode file as
/// `Auto`, and one that is damaged or holds another mode as `AlwaysAsk`.
class BodySettings {
public:
    BodySettings();

    Task<std::optional<std::string>> read_body_name() const;
    /// A blank name clears it.
    Task<IdentityResult<>> set_body_name(std::string name);

    Task<LoginMode> read_login_mode() const;
    Task<IdentityResult<>> set_login_mode(LoginMode mode);

private:
    IdentityFile<Json> name_file_;
    IdentityFile<Json> mode_file_;
};

}  // namespace orva
