/*
 * Swaps the process's profile, current folder and environment for temporary ones, and back again.
 * The old state is saved as the members are initialized, before the constructor's body changes
 * anything. As this state belongs to the whole process, profiles that overlap have to be nested.
 */
#include "tests/support/isolation.h"

#include "platform/environment.h"
#include "platform/system.h"
#include "tests/support/async_test.h"

namespace orva::test {
namespace {

constexpr bool on_windows = operating_system == OperatingSystem::Windows;

/// On Windows, a name may begin with "=".
std::string name_of(const std::string& entry) {
    // The search starts at the second character, so "=C:=C:\x" gives "=C:" and not an empty name.
    return entry.substr(0, entry.find('=', 1));
}

bool steers_the_daemon(const std::string& name) {
    return name.starts_with("ORVA_") || name.starts_with("XDG_") || name.ends_with("_API_KEY") ||
           name.ends_with("_proxy") || name.ends_with("_PROXY") || name.ends_with("DISPLAY") ||
           name == "USERPROFILE" || name == "LOCALAPPDATA" || name == "CHROME" || name == "PULSE_SERVER";
}

}  // namespace

// On Windows, a profile's name shows up every place that goes through a code page or forgets its quotes.
TemporaryProfile::TemporaryProfile()
    : folder_(must(TemporaryFolder::create(on_windows ? "orva año 年-" : "orva-test-"))),
      previous_folder_(must(current_folder())),
      previous_environment_(environment_entries()) {
    must(set_current_folder(path()));
    for (const auto& entry : previous_environment_) {
        if (steers_the_daemon(name_of(entry))) unset_env(name_of(entry));
    }
    set_env("HOME", to_utf8(path()));
    if (on_windows) set_env("USERPROFILE", to_utf8(path()));
}

TemporaryProfile::~TemporaryProfile() {
    // Clearing first also drops variables that were added in the meantime.
    for (const auto& entry : environment_entries()) unset_env(name_of(entry));
    for (const auto& entry : previous_environment_) {
        const std::string name = name_of(entry);
        // An entry without "=" is its own name, and substr would throw past its end.
        if (name != entry) set_env(name, entry.substr(name.size() + 1));
    }
    // Runs before folder_ is destroyed, so the process has left that folder by then.
    std::ignore = set_current_folder(previous_folder_);
}

}  // namespace orva::test
