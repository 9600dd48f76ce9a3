// What is the same on every system.

#include "platform/environment.h"

namespace orva {

std::optional<Path> profile_folder() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        if (const auto folder = get_env(name)) return to_path(*folder);
    }
    return std::nullopt;
}

}  // namespace orva
