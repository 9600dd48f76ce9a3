#include "workspace/name_search.h"

#include "platform/files.h"
#include "support/text.h"

namespace orva {
namespace {

struct Finder {
    void visit(const Path& folder, int levels) {
        for (const FolderEntry& entry : list_folder(folder).value_or(std::vector<FolderEntry>())) {
            if (found.size() >= limit) return;
            const Path path = folder / entry.name;
            const bool leads_to_folder =
                entry.kind == FileKind::Link ? is_folder(path) : entry.kind == FileKind::Directory;
            if ((leads_to_folder || !folders_only) && contains(to_lower(to_utf8(entry.name)), fragment)) {
                found.push_back(to_generic_utf8(path));
            }
            if (leads_to_folder && levels > 1) visit(path, levels - 1);
        }
    }

    std::string fragment;
    bool folders_only = false;
    std::size_t limit = 0;
    std::vector<std::string> found;
};

}  // namespace

std::vector<std::string> find_names(const NameSearch& search) {
    Finder finder{
        .fragment = to_lower(search.query), .folders_only = search.folders_only, .limit = search.limit};
    finder.visit(search.folder, search.query.empty() ? 1 : 2);
    return std::move(finder.found);
}

}  // namespace orva
