#pragma once

// Walks block, so they belong on the blocking pool. They share nothing and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace orva {

/// What a walk neither shows nor enters. The rules judge what is met in a listing, never the root.
struct WalkRules {
    using Names = std::span<const std::string_view>;

    bool skip_hidden = false;  ///< Entries whose name begins with ".".
    Names skipped_names;       ///< Of entries of any kind.
    Names skipped_folders;
    Names skipped_extensions;  ///< Of files: exact, and without the dot.
    std::optional<std::uint64_t> max_file_size;
    /// How many levels below the root are entered. With 0 only the root's own entries are shown.
    std::size_t max_depth = std::numeric_limits<std::size_t>::max();
};

/// The rules for searching source code: nothing hidden, no dependency or build folder, no file of a binary
/// format and none above 1 MiB.
WalkRules source_code_rules();

/// A folder as a walk knows it. The texts spare each entry the conversion of a whole path.
struct WalkFolder {
    Path path;
    std::string text;      ///< `path` as text, with a final separator.
    std::string relative;  ///< From the root, with "/" after each name.
    std::size_t depth = 0;
};

/// One entry of a walk. Valid only during the visit.
struct WalkEntry {
    const WalkFolder& folder;
    const Path& native_name;
    std::string name;  ///< What is not Unicode in it has become U+FFFD.
    FileKind kind;

    /// Begins with the root as it was given.
    Path path() const { return folder.path / native_name; }
    std::string path_text() const { return folder.text + name; }

    /// From the root, with "/" between the names on every system.
    std::string relative_text() const { return folder.relative + name; }

    /// Whether this is the file that `walk_files` was given in place of a folder.
    bool is_root() const { return folder.path.empty(); }
};

enum class WalkStep {
    Continue,
    FinishFolder,  ///< Show the rest of this folder's entries, then stop.
    Stop,
};

using WalkVisitor = std::function<WalkStep(const WalkEntry&)>;

/// Shows `visit` every entry below `root`, depth first: a folder's entries in the system's order, then its
/// subfolders, the last one first. Links are shown but not followed, unless the root is one. What cannot be
/// listed is passed over.
void walk_directory(const Path& root, const WalkRules& rules, const std::stop_token& stop,
                    const WalkVisitor& visit);

/// `walk_directory` for the regular files alone. A `root` that is a regular file is shown as the one entry,
/// with all of `root` for a name.
void walk_files(const Path& root, const WalkRules& rules, const std::stop_token& stop,
                const WalkVisitor& visit);

}  // namespace orva
