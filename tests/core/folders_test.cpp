#include "core/folders.h"

#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;

class Folders : public testing::Test {
protected:
    Folders() { set_env("USERPROFILE", to_utf8(here / "profile")); }

    const Path here = must(current_folder());
    const Path orva = here / "profile" / ".orva";
};

TEST_F(Folders, AllLieInTheProfileAndOnlySomeAreCreated) {
    EXPECT_EQ(devices_path(), orva / "devices.json");
    EXPECT_EQ(master_key_path(), orva / "keys" / "master_key.json");
    EXPECT_FALSE(path_exists(orva));

    EXPECT_EQ(memory_db_path(), orva / "memory.db");
    EXPECT_TRUE(is_folder(orva));
    EXPECT_EQ(must(data_dir()), orva);
}

TEST_F(Folders, EachVariableMovesOnlyItsOwnFolder) {
    set_env("ORVA_DATA_DIR", to_utf8(here / "a" / "data"));
    set_env("ORVA_HOME", to_utf8(here / "home"));
    EXPECT_EQ(must(data_dir()), here / "a" / "data");
    EXPECT_TRUE(is_folder(here / "a" / "data"));
    EXPECT_EQ(orva_home_dir(), here / "home");
    EXPECT_EQ(keys_dir(), here / "home" / "keys");
    EXPECT_EQ(user_orva_dir(), orva);

    set_env("ORVA_DATA_DIR", "");
    set_env("ORVA_HOME", "");
    EXPECT_EQ(must(data_dir()), orva);
    EXPECT_EQ(body_name_path(), "body_name.json");
    EXPECT_EQ(keys_dir(), "keys");
}

TEST_F(Folders, WithoutAProfileHomeStandsInAndThenTheCurrentFolder) {
    unset_env("USERPROFILE");
    set_env("HOME", to_utf8(here / "profile"));
    EXPECT_EQ(must(data_dir()), orva);
    EXPECT_EQ(user_orva_dir(), orva);
    EXPECT_EQ(orva_home_dir(), orva);

    unset_env("HOME");
    EXPECT_EQ(data_dir(),
              fail(std::string(
                  "no se pudo determinar el directorio de datos de ORVA: falta la variable USERPROFILE")));
    EXPECT_EQ(user_orva_dir(), here / ".orva");
    EXPECT_EQ(keys_dir(), Path(".orva") / "keys");
}

TEST_F(Folders, OnlyTheDataFolderReportsThatItCannotBeCreated) {
    must(write_file(here / "profile", "a file in the way"));
    EXPECT_EQ(user_orva_dir(), orva);
    const auto folder = data_dir();
    ASSERT_FALSE(folder);
    EXPECT_THAT(folder.error(), testing::StartsWith(fmt::format(
                                    "no se pudo crear el directorio de datos de ORVA en {}: ", orva)));
}

TEST_F(Folders, OtherPortsThanTheDefaultGetASuffix) {
    EXPECT_EQ(daemon_db_path(7779), orva / "daemon.db");
    EXPECT_EQ(daemon_db_path(8080), orva / "daemon-8080.db");
    EXPECT_EQ(browser_pid_path(8080), "browser-8080.pid");
    EXPECT_EQ(browser_profile_path(7779), "browser-profile");
}

}  // namespace
}  // namespace orva
