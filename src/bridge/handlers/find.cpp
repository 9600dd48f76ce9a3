#include "bridge/handlers/find.h"

#include "async/blocking.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {
namespace {

struct NameSearch {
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
    Json found = Json::array();
};

}  // namespace

Task<Json> find_file(Query<FindFileQuery> query) {
    return blocking([asked = std::move(*query)] {
        NameSearch search{.fragment = to_lower(asked.query),
                          .folders_only = asked.type == "directory",
                          .limit = asked.limit};
        search.visit(to_path(asked.directory), asked.query.empty() ? 1 : 2);
        return std::move(search.found);
    });
}

Json find_text(Query<WorkspaceQuery>) {
    return Json::array();
}

Json find_symbol(Query<WorkspaceQuery>) {
    return Json::array();
}

}  // namespace orva
