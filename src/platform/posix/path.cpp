#include "platform/path.h"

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

}  // namespace orva
