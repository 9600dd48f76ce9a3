#include <sys/stat.h>
#include <unistd.h>

#include "core/folders.h"
#include "platform/environment.h"
#include "tests/daemon/confirmed_work.h"
#include "tests/daemon/orvad_command.h"
#include "tests/support/another_account.h"
#include "tests/support/async_test.h"
#include "tests/support/small_disk.h"

namespace orva::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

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

struct Owner {
    uid_t user = 0;
    mode_t mode = 0;
    bool is_file = false;
};

/// Of the entry itself: a link is no file.
Owner owner_of(const Path& path) {
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) return {};
    return {status.st_uid, status.st_mode & 07777, S_ISREG(status.st_mode)};
}

/// Whether a temporary file of a write was left beside the others.
bool has_leftovers(const Path& folder) {
    return std::ranges::any_of(must(list_folder(folder)), [](const FolderEntry& entry) {
        return to_utf8(entry.name).ends_with(".tmp");
    });
}

void import_memory(std::string_view content) {
    must(write_file("in.json", Json::array({{{"id", "a"}, {"content", std::string(content)}}}).dump()));
    ASSERT_EQ(run_orvad({"memory", "import", "in.json"}).status.code, 0);
}

TEST(PrivateFiles, AnExportOfTheMemoriesIsTheOwnersWhateverLayAtItsPath) {
    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    ::umask(022);
    import_memory("la clave del banco es 4321");
    must(write_file("elsewhere.txt", "ajeno"));
    fs::create_symlink("elsewhere.txt", "linked.json");
    must(write_file("open.json", "de otro"));
    ASSERT_EQ(::chown("open.json", another_account, another_account), 0);
    ASSERT_EQ(::chmod("open.json", 0666), 0);

    for (const char* file : {"new.json", "linked.json", "open.json"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(run_orvad({"memory", "export", file}).status.code, 0);
        EXPECT_THAT(must(read_file(file)), HasSubstr("4321"));
        const Owner owner = owner_of(file);
        EXPECT_TRUE(owner.is_file);
        EXPECT_EQ(owner.user, ::geteuid());
        EXPECT_EQ(owner.mode, 0600);
    }
    EXPECT_EQ(must(read_file("elsewhere.txt")), "ajeno");
    EXPECT_FALSE(has_leftovers("."));

    // A pipe holds nothing to replace.
    EXPECT_THAT(run_orvad({"memory", "export", "/dev/stdout"}).output,
                testing::AllOf(testing::StartsWith("[\n  {\n    \"content\": \"la clave del banco es 4321\""),
                               testing::EndsWith("]Memoria exportada: 1 entradas → /dev/stdout\n")));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

// As "orvad memory export /dev/stdout >memories.json" does: the file is the owner's, and /dev stays as it
// was.
TEST(PrivateFiles, AnExportToADescriptorGoesWhereItWasSent) {
    import_memory("la clave del banco es 4321");
    const ProcessOutput sent = must(run(
        run_process({.program = "/bin/sh",
                     .arguments = {"-c", fmt::format("exec 3>sent.json; exec '{}' memory export /dev/fd/3",
                                                     to_utf8(orvad_path()))},
                     .time_limit = 60s})));
    EXPECT_EQ(sent.status.code, 0) << sent.error_output;
    EXPECT_THAT(must(read_file("sent.json")), HasSubstr("4321"));
}

TEST(PrivateFiles, AFailedExportSaysWhyAndLeavesWhatWasThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "Only root can mount a small disk.";
    import_memory(std::string(20'000, 'm'));
    must(create_folders("folder.json/inside"));
    const ProcessOutput onto_folder = run_orvad({"memory", "export", "folder.json"});
    EXPECT_EQ(onto_folder.status.code, 1);
    EXPECT_THAT(onto_folder.error_output, testing::StartsWith("ERROR: No se pudo escribir folder.json: "));
    EXPECT_TRUE(is_folder("folder.json/inside"));

    // The old export takes a page; the new one needs several, which are not there.
    const SmallDisk small(must(current_folder()) / "disk", "64k");
    const Path& disk = small.folder();
    must(write_file(disk / "memories.json", "[]"));
    EXPECT_FALSE(write_file(disk / "ballast", std::string(64 << 10, 'x')));

    // Started by this thread, which alone sees the small disk.
    const Process onto_full_disk = must(Process::start_detached(
        {.program = orvad_path(), .arguments = {"memory", "export", "disk/memories.json"}},
        must(OutputLog::open("export.log"))));
    EXPECT_EQ(must(onto_full_disk.wait()).code, 1);
    EXPECT_THAT(must(read_file("export.log")),
                HasSubstr("ERROR: No se pudo escribir disk/memories.json: No space left on device"));
    EXPECT_EQ(must(read_file(disk / "memories.json")), "[]");
    EXPECT_FALSE(has_leftovers(disk));
}

}  // namespace
}  // namespace orva::test
