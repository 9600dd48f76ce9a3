/*
 * Turns text into paths and back, and compares paths by spelling alone, without asking the file
 * system.
 */
#include "platform/path.h"

#include <algorithm>

#include "support/utf8.h"

namespace orva {

Path to_path(std::string_view utf8) {
    return {utf8};
}

std::string to_utf8(const Path& path) {
    return decode_lossy(path.native());
}

std::string to_generic_utf8(const Path& path) {
    return to_utf8(path);
}

bool is_same_name(const Path& one, const Path& other) {
    return one.native() == other.native();
}

bool is_within(const Path& path, const Path& folder) {
    // Compares whole components, so "/a/bc" is not within "/a/b", while a folder is within itself.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace orva
