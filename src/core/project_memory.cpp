#include "core/project_memory.h"

#include <mutex>

#include "platform/files.h"

namespace orva {

std::optional<Path> find_project_memory_file(Path folder) {
    for (;; folder = folder.parent_path()) {
        if (Path file = folder / project_memory_name; path_exists(file)) return file;
        if (!folder.has_relative_path()) return std::nullopt;
    }
}

IoResult<> append_to_project_memory(const Path& file, std::string_view block, std::string_view heading) {
    // Of two writers that find no file, only one may add the heading.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    return append_to_file(file, fmt::format("{}{}", path_exists(file) ? "" : heading, block));
}

}  // namespace orva
