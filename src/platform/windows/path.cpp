#include "platform/path.h"

#include <algorithm>

#include "platform/windows/system_call.h"

namespace orva {

Path to_path(std::string_view utf8) {
    return windows::widen(utf8);
}

std::string to_utf8(const Path& path) {
    return windows::narrow(path.native());
}

std::string to_generic_utf8(const Path& path) {
    auto text = to_utf8(path);
    std::ranges::replace(text, '\\', '/');
    return text;
}

bool is_same_name(const Path& one, const Path& other) {
    const auto& first = one.native();
    const auto& second = other.native();
    return ::CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                                  static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

bool is_within(const Path& path, const Path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end(), is_same_name).first ==
           folder.end();
}

}  // namespace orva
