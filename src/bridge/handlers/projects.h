#pragma once

// The project and path routes, below "/api/v1/projects" and "/api/v1/path".

#include "bridge/state.h"
#include "net/extractors.h"

namespace orva {

/// A view of the workspace that has been open longest.
Json get_project_current(BridgeState& state);

/// Folders of the user's profile. The settings that move the daemon's data do not change them.
Json get_path();

// The daemon keeps no projects; these replies are fixed.
Json get_projects();
Json update_project(PathParam);
Json init_project_git(PathParam);

}  // namespace orva
