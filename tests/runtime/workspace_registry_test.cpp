/*
 * Opens folders under ids and checks that one folder keeps one id, whatever its spelling, until
 * that id moves elsewhere.
 */
#include "runtime/workspace_registry.h"

#include <gtest/gtest.h>

namespace orva {
namespace {

TEST(WorkspaceRegistry, AFolderIsOpenOnlyOnce) {
    WorkspaceRegistry workspaces;
    workspaces.register_workspace("site", "/srv/site");

    // Repeated slashes, "." and a trailing slash are ignored, and the entry already open is
    // returned.
    EXPECT_EQ(workspaces.register_workspace("again", "/srv//./site/").id, "site");
    EXPECT_EQ(workspaces.find("again"), nullptr);
    // ".." is not folded: "link" may be a symbolic link, whose parent lies elsewhere.
    EXPECT_EQ(workspaces.register_workspace("linked", "/srv/link/../site").id, "linked");
    EXPECT_EQ(to_text(workspace_to_json(*workspaces.find("site"))),
              R"({"id":"site","metadata":{"description":"","name":"","tags":[]},"root":"/srv/site"})");
}

TEST(WorkspaceRegistry, AFolderThatLostItsIdCanBeOpenedAgain) {
    WorkspaceRegistry workspaces;
    workspaces.register_workspace("site", "/old");
    workspaces.register_workspace("site", "/new");

    // "/old" became free when "site" moved to "/new".
    EXPECT_EQ(workspaces.register_workspace("archive", "/old").id, "archive");
    EXPECT_EQ(workspaces.find("site")->root, "/new");

    workspaces.unregister_workspace("site");
    // An unknown id is ignored.
    workspaces.unregister_workspace("unknown");
    EXPECT_EQ(workspaces.open_workspaces().size(), 1);
}

}  // namespace
}  // namespace orva
