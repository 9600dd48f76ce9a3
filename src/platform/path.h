#pragma once

// Paths, and the only ways between them and the UTF-8 texts in which the rest of the daemon, its API and its
// logs name files. Any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orva {

/// A path in the system's own encoding. Text becomes a path, and a path text, only through the two
/// functions below; ASCII literals (`folder / "keys"`) need no conversion.
using Path = std::filesystem::path;

Path to_path(std::string_view utf8);

/// Always valid UTF-8: what is not Unicode in the name becomes U+FFFD.
std::string to_utf8(const Path& path);

/// `to_utf8` with "/" between the components on every system.
std::string to_generic_utf8(const Path& path);

/// Whether `path` is `folder` or lies below it, going by their components alone, which match where the
/// system takes them for the same name: on Windows, whatever their letter case.
bool is_within(const Path& path, const Path& folder);

/// Whether the system takes the two names for one: alike letter for letter, and on Windows whatever their
/// letter case.
bool is_same_name(const Path& one, const Path& other);

/// What follows the last "." of a file name; empty when there is none, or only a leading one.
inline std::string_view extension_of(std::string_view name [[clang::lifetimebound]]) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

}  // namespace orva

/// Formats a path as `to_utf8` does, without quotes.
template <>
struct fmt::formatter<orva::Path> : fmt::formatter<fmt::string_view> {
    auto format(const orva::Path& path, format_context& context) const {
        return formatter<string_view>::format(orva::to_utf8(path), context);
    }
};
