#include "daemon/pid_file.h"

#include "core/folders.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva {
namespace {

using test::must;

TEST(PidFile, ReadsCurrentOlderAndDamagedFiles) {
    const struct {
        const char* name;
        const char* text;
        std::optional<PidFileInfo> expected;
    } cases[] = {
        {"orvad-1.pid", "1234:8080:orvad.exe:1000:sqlite\r\n", {{1234, 8080, "orvad.exe", 1000, "sqlite"}}},
        {"orvad-1.pid", " +7 : 80 : a : 9 :memory:more", {{7, 80, " a ", 9, "memory"}}},
        {"orvad-1.pid", "7:80:orvad:0:sqlite", {{7, 80, "orvad", std::nullopt, "sqlite"}}},
        {"orvad-1.pid", "7:80:orvad:-5:sqlite", {{7, 80, "orvad", std::nullopt, "sqlite"}}},
        {"orvad-1.pid", "7:80:orvad:9", {{7, 80}}},
        {"orvad-8081.pid", "4321", {{4321, 8081}}},
        {"orvad-8081.pid", "4321:70000", {{4321, 8081}}},
        {"orvad.pid", "4321", {{4321, 7779}}},
        {"orvad.pid", "", std::nullopt},
        {"orvad.pid", "-1:80", std::nullopt},
        {"orvad.pid", "4294967296:80", std::nullopt},
        {"orvad.pid", "7:80:\xff:9:sqlite", std::nullopt},
    };
    for (const auto& [name, text, expected] : cases) {
        must(write_file(name, text));
        EXPECT_EQ(read_pid_file(name), expected) << name << " " << text;
    }
}

TEST(PidFile, ListsOnlyDaemonsFiles) {
    const Path folder = user_orva_dir();
    for (const char* name :
         {"orvad.pid", "orvad-9000.pid", "orvad-.pid", "orvad-9000.pid.tmp", "orvad.log", "browser.pid"}) {
        must(write_file(folder / name, ""));
    }
    EXPECT_THAT(list_pid_files(),
                testing::UnorderedElementsAre(folder / "orvad.pid", folder / "orvad-9000.pid",
                                              folder / "orvad-.pid"));
}

TEST(PidFile, TellsOurDaemonFromAnHeirToItsId) {
    test::Daemon daemon;
    const PidFileInfo written = must(read_pid_file(pid_file_path(daemon.port())));
    EXPECT_EQ(written, (PidFileInfo{daemon.pid(), 7779, to_utf8(test::orvad_path().filename()),
                                    must(process_info(daemon.pid())).start_time, "sqlite"}));

    EXPECT_TRUE(is_our_daemon(written));
    EXPECT_TRUE(is_our_daemon({.pid = written.pid}));
    EXPECT_TRUE(is_our_daemon({.pid = written.pid, .exe = "ORVAD.exe"}));
    EXPECT_FALSE(is_our_daemon({.pid = written.pid, .exe = "orvad-beta.exe"}));
    EXPECT_FALSE(is_our_daemon({.pid = written.pid, .start_time = must(written.start_time) - 60}));
    // As a record from before the machine restarted may be.
    EXPECT_FALSE(is_our_daemon({.pid = written.pid, .start_time = must(written.start_time) + 360'000}));

    daemon.kill();
    EXPECT_FALSE(is_our_daemon(written));
}

}  // namespace
}  // namespace orva
