/*
 * Checks the order in which installed_browser() searches by building it up from the weakest place
 * to the strongest: nothing at all, a program below LOCALAPPDATA, one named in the registry, one
 * on PATH. Earlier finds stay in place, so each new expectation also shows that the later place
 * wins.
 */
#include "platform/browser.h"
#include "platform/environment.h"
#include "platform/windows/system_call.h"
#include "support/scope_exit.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

Path install(const Path& relative) {
    const Path program = must(current_folder()) / relative;
    must(create_folders(program.parent_path()));
    must(write_file(program, ""));
    return program;
}

TEST(InstalledBrowser, IsLookedForOnThePathThenInTheRegistryThenInTheUsualFolders) {
    set_env("LOCALAPPDATA", to_utf8(must(current_folder())));
    EXPECT_EQ(installed_browser(), std::nullopt);

    const Path usual = install("Google/Chrome/Application/chrome.exe");
    EXPECT_EQ(installed_browser(), usual);

    const Path registered = install("elsewhere/chrome.exe");
    const wchar_t* key = LR"(Software\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe)";
    // The key lives in the user's registry, outside the test's folder, so it must be removed
    // however this scope is left.
    const ScopeExit unregister([&] { ::RegDeleteKeyW(HKEY_CURRENT_USER, key); });
    const std::wstring value = L'"' + registered.native() + L'"';
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, nullptr, REG_SZ, value.c_str(),
                      (value.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(installed_browser(), registered);

    const Path on_path = install("bin/msedge.exe");
    set_env("PATH", to_utf8(on_path.parent_path()));
    EXPECT_EQ(installed_browser(), on_path);
}

}  // namespace
}  // namespace orva
