#include "core/folders.h"
#include "platform/environment.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

TEST(FolderVariables, OnlyTheKeysFollowAValueThatIsNotUnicode) {
    const Path home = test::must(current_folder()) / "home";
    set_env("HOME", to_utf8(home));
    set_env("USERPROFILE", "a\xF1o");
    EXPECT_EQ(user_orva_dir(), home / ".orva");
    EXPECT_EQ(data_dir(), home / ".orva");
    EXPECT_EQ(keys_dir(), Path("a\xF1o/.orva/keys"));

    set_env("ORVA_HOME", "ni\xF1o");
    EXPECT_EQ(orva_home_dir(), home / ".orva");
    EXPECT_EQ(keys_dir(), Path("ni\xF1o/keys"));
}

}  // namespace
}  // namespace orva
