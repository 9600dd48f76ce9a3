#include "platform/browser.h"

#include "platform/environment.h"
#include "platform/files.h"

namespace orva {
namespace {

constexpr const char* program_names[] = {
    "google-chrome", "google-chrome-stable", "chromium",      "chromium-browser",
    "chrome",        "microsoft-edge",       "brave-browser",
};

constexpr const char* usual_places[] = {
    "/opt/google/chrome/chrome",    "/usr/bin/chromium",
    "/usr/bin/chromium-browser",    "/snap/bin/chromium",
    "/opt/microsoft/msedge/msedge", "/opt/brave.com/brave/brave",
};

}  // namespace

std::optional<Path> installed_browser() {
    for (const char* name : program_names) {
        if (auto found = find_program(name)) return found;
    }
    for (const char* place : usual_places) {
        if (is_file(place)) return place;
    }
    return std::nullopt;
}

/// The browser reads its descriptor 3 and writes its 4, where the two pipes are passed.
std::vector<std::string> devtools_pipe_arguments(const NativeHandle&, const NativeHandle&) {
    return {"--remote-debugging-pipe"};
}

}  // namespace orva
