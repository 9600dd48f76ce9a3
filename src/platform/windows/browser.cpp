#include "platform/browser.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/windows/registry.h"
#include "support/text.h"

namespace orva {

using namespace windows;

namespace {

struct Browser {
    const char* program;
    const char* folder;  ///< Below one of the folders that programs are installed in.
};

/// Edge comes last: it is on every machine, whether its user wants it or not.
constexpr Browser browsers[] = {
    {"chrome", R"(Google\Chrome\Application)"},
    {"chrome", R"(Chromium\Application)"},
    {"brave", R"(BraveSoftware\Brave-Browser\Application)"},
    {"msedge", R"(Microsoft\Edge\Application)"},
};

std::vector<Path> places_of(const Browser& browser) {
    const Path file = executable_name(browser.program);
    std::vector<Path> places;
    const auto key = LR"(Software\Microsoft\Windows\CurrentVersion\App Paths\)" + file.native();
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string registered = narrow(registry_text(root, key).value_or(L""));
        places.push_back(to_path(trim(registered, "\"")));
    }
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
        if (const auto folder = get_env_path(variable)) places.push_back(*folder / browser.folder / file);
    }
    return places;
}

}  // namespace

std::optional<Path> installed_browser() {
    for (const Browser& browser : browsers) {
        if (auto found = find_program(browser.program)) return found;
    }
    for (const Browser& browser : browsers) {
        for (const Path& place : places_of(browser)) {
            if (is_file(place)) return place;
        }
    }
    return std::nullopt;
}

/// The child has the handles under the same values, which it reads as unsigned numbers.
std::vector<std::string> devtools_pipe_arguments(const NativeHandle& commands, const NativeHandle& replies) {
    return {"--remote-debugging-pipe",
            fmt::format("--remote-debugging-io-pipes={},{}", static_cast<std::uintptr_t>(commands.get()),
                        static_cast<std::uintptr_t>(replies.get()))};
}

}  // namespace orva
