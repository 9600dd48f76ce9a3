// What is the same on every system.

#include "platform/environment.h"

namespace orva {

std::optional<Path> profile_folder() {
    if (auto folder = get_env_path("USERPROFILE")) return folder;
    return get_env_path("HOME");
}

}  // namespace orva
