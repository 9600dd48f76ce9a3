/*
 * Builds a small folder tree with links and compares the paths find_names returns for several
 * searches, without regard to their order.
 */
#include <filesystem>

#include <gmock/gmock.h>

#include "platform/files.h"
#include "tests/support/async_test.h"
#include "workspace/name_search.h"

namespace orva {
namespace {

using test::must;
using testing::UnorderedElementsAreArray;

TEST(NameSearch, FindsNamesInAnyCaseTwoLevelsDeepAndFollowsLinksToFolders) {
    for (const char* name : {"t/ÁRBOL.md", "t/árboles/un árbol", "t/otro/hondo/árbol", "lejos/árbol"}) {
        must(create_folders(to_path(name).parent_path()));
        must(write_file(to_path(name), ""));
    }
    // A link's target is resolved from the folder holding the link, so ../lejos is the folder
    // beside t.
    std::filesystem::create_directory_symlink("../lejos", "t/enlace");
    std::filesystem::create_symlink("nowhere", "t/roto");

    struct Case {
        NameSearch search;
        std::vector<std::string> found;
    };
    // An empty query lists just the first level. With a query the second level counts too, even
    // through t/enlace, while t/otro/hondo/árbol is a level too deep. The broken link t/roto is a
    // name but not a folder.
    const Case cases[] = {
        {{.folder = "t", .limit = 50}, {"t/ÁRBOL.md", "t/árboles", "t/otro", "t/enlace", "t/roto"}},
        {{.folder = "t", .folders_only = true, .limit = 50}, {"t/árboles", "t/otro", "t/enlace"}},
        {{.folder = "t", .query = "Árbol", .limit = 50},
         {"t/ÁRBOL.md", "t/árboles", "t/árboles/un árbol", "t/enlace/árbol"}},
        {{.folder = "t", .query = "o", .folders_only = true, .limit = 50},
         {"t/árboles", "t/otro", "t/otro/hondo"}},
        {{.folder = "t", .query = "rbol", .limit = 0}, {}},
        {{.folder = "missing", .limit = 50}, {}},
    };
    for (const Case& test : cases) {
        EXPECT_THAT(find_names(test.search), UnorderedElementsAreArray(test.found))
            << to_utf8(test.search.folder) << " '" << test.search.query << "'";
    }
    // Four names match; which two are returned is left open.
    EXPECT_EQ(find_names({.folder = "t", .query = "rbol", .limit = 2}).size(), 2);
}

}  // namespace
}  // namespace orva
