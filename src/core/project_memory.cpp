#include "core/project_memory.h"

#include <mutex>

#include "platform/files.h"

namespace orva {
namespace {

/// The current folder stands for an empty path.
bool is_own_folder(const Path& folder) {
    return belongs_to_this_user(folder.empty() ? Path(".") : folder);
}

bool is_own_file(const Path& file) {
    const auto info = link_info(file);
    return info && info->kind != FileKind::Link && belongs_to_this_user(file);
}

}  // namespace

std::optional<Path> find_project_memory_file(Path folder) {
    for (;; folder = folder.parent_path()) {
        if (!is_own_folder(folder)) return std::nullopt;
        if (Path file = folder / project_memory_name; is_own_file(file)) return file;
        if (!folder.has_relative_path()) return std::nullopt;
    }
}

IoResult<> append_to_project_memory(const Path& file, std::string_view block, std::string_view heading) {
    // Of two writers that find no file, only one may add the heading.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // Checked on the open file itself, which nobody can swap for a link in between.
    auto appended = append_to_own_file(file, block);
    if (appended || !appended.error().not_found()) return appended;
    // Never follows a link, not even one that leads nowhere. Private, wherever it is made: only this user
    // takes it for the project's memory, and the folder may be one that every account can read, such as
    // a shared temporary one.
    return create_new_file(file, fmt::format("{}{}", heading, block), Access::Private);
}

}  // namespace orva
