#include <sys/stat.h>

#include "core/folders.h"
#include "tests/daemon/confirmed_work.h"
#include "tests/support/async_test.h"

namespace orva::test {
namespace {

namespace fs = std::filesystem;

/// Every folder and file below `folder` that another account of this machine may open.
std::vector<std::string> open_to_others(const Path& folder) {
    std::vector<std::string> open;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        if ((entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all)) !=
            fs::perms::none) {
            open.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    return open;
}

TEST(PrivateFiles, TheDaemonKeepsAllThatItStoresToItsUserAndClosesWhatWasOpen) {
    const Path folder = profile_orva_dir();
    const Path skills = folder / "skills" / "mine";
    must(create_folders(skills));
    must(write_file(skills / "run.sh", "#!/bin/sh\n"));
    must(write_file(folder / "config.json", "{}"));
    ASSERT_EQ(::chmod(skills.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((skills / "run.sh").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(open_to_others(folder).size(), 4);

    ModelServer model;
    model.otherwise(says("Hecho"));
    Daemon daemon;
    daemon.use_model(model);
    EXPECT_TRUE(daemon.wait_for_output("otras cuentas de este equipo podían abrir: 5."));
    EXPECT_EQ(fs::status(skills / "run.sh").permissions(), fs::perms(0700));

    ConfirmedWork work;
    ASSERT_TRUE(work.do_some(daemon));
    daemon.put("/api/v1/auth/body-name", {{"name", "Casa"}});
    for (const char* file :
         {"daemon.db", "daemon.db-wal", "memory.db", "token", "devices.json", "body_name.json"}) {
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    }
    EXPECT_EQ(open_to_others(folder), std::vector<std::string>());
}

}  // namespace
}  // namespace orva::test
