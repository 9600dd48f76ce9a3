#include "bridge/handlers/unsupported.h"

namespace orva {

Json get_vcs_info(Query<WorkspaceQuery>) {
    return Json::object();
}

ApiError vcs_not_implemented(Query<WorkspaceQuery>) {
    return {"VCS not implemented", "NOT_IMPLEMENTED", 501};
}

ApiError appstore_not_implemented() {
    return {"App store not implemented", "NOT_IMPLEMENTED", 501};
}

}  // namespace orva
