#include "bridge/handlers/find.h"

#include "async/blocking.h"
#include "workspace/name_search.h"

namespace orva {

Task<Json> find_file(Query<FindFileQuery> query) {
    return blocking([asked = std::move(*query)] {
        return Json(find_names({.folder = to_path(asked.directory),
                                .query = asked.query,
                                .folders_only = asked.type == "directory",
                                .limit = asked.limit}));
    });
}

Json find_text(Query<WorkspaceQuery>) {
    return Json::array();
}

Json find_symbol(Query<WorkspaceQuery>) {
    return Json::array();
}

}  // namespace orva
