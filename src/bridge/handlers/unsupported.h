#pragma once

// The daemon has no version control and no app store. Front ends that ask for them get fixed replies.

#include "bridge/api_error.h"
#include "bridge/workspace_query.h"
#include "net/extractors.h"

namespace orva {

Json get_vcs_info(Query<WorkspaceQuery>);
ApiError vcs_not_implemented(Query<WorkspaceQuery>);
ApiError appstore_not_implemented();

}  // namespace orva
