#include <filesystem>

#include "tests/support/sample_files.h"
#include "tools/file_turns.h"

namespace orva {
namespace {

using namespace test;
using testing::Contains;

// A tool that makes a file and one that changes it once it is there take turns on one name, whichever way
// they reach it.
TEST(FileTurns, AFileHasTheSameTurnBeforeAndAfterItIsMadeAndThroughALink) {
    put_files({{"real/keep", ""}});
    std::filesystem::create_directory_symlink("real", "link");
    const std::string made = turn_names({"real/new.txt"}).front();

    put_files({{"real/new.txt", "text"}});
    for (const char* name : {"real/new.txt", "link/new.txt", "./real/../link/new.txt"}) {
        EXPECT_THAT(turn_names({name}), Contains(made)) << name;
    }
}

}  // namespace
}  // namespace orva
