#pragma once

// Finding files by name anywhere on the machine, not only in a workspace. Blocks: run it on the blocking
// pool.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path.h"

namespace orva {

struct NameSearch {
    Path folder;
    std::string query;  ///< A piece of the name, in any letter case. Empty lists the folder.
    bool folders_only = false;
    std::size_t limit = 0;
};

/// The paths, with "/" between their components, of the entries whose names hold the query: in the folder
/// and in its direct subfolders, or in the folder alone when the query is empty. A link to a folder counts
/// as a folder, and is followed. At most `limit` of them, in the system's order; what cannot be read is
/// left out.
std::vector<std::string> find_names(const NameSearch& search);

}  // namespace orva
