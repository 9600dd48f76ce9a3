#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

/// Runs `script` in the shell, where "{orvad}" stands for the built command.
ProcessOutput run_in_shell(std::string_view script) {
    const std::string line = fmt::format(fmt::runtime(script), fmt::arg("orvad", to_utf8(orvad_path())));
    return must(run(run_process({.program = "/bin/sh", .arguments = {"-c", line}, .time_limit = 60s})));
}

/// The memories of an export, which must be JSON alone.
std::vector<std::string> exported_contents(std::string_view exported) {
    std::vector<std::string> contents;
    for (const Json& memory : must(parse_json(exported))) contents.push_back(memory.at("content"));
    return contents;
}

/// A terminal that nobody reads, and whose far end this test holds.
struct Terminal {
    Terminal() {
        EXPECT_EQ(::grantpt(far_end), 0);
        EXPECT_EQ(::unlockpt(far_end), 0);
    }
    ~Terminal() { ::close(far_end); }

    std::string name() const { return ::ptsname(far_end); }
    bool received_anything() const {
        char got = 0;
        return ::read(far_end, &got, 1) > 0;
    }

    int far_end = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
};

TEST(PrivateFiles, AnExportOfTheMemoriesIsTheOwnersWhateverLayAtItsPath) {
    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    ::umask(022);
    import_memory("la clave del banco es 4321");
    must(write_file("elsewhere.txt", "ajeno"));
    fs::create_symlink("elsewhere.txt", "linked.json");
    must(write_file("open.json", "de otro"));
    ASSERT_EQ(::chown("open.json", another_account, another_account), 0);
    ASSERT_EQ(::chmod("open.json", 0666), 0);

    // Links that another account left: into the command's own descriptors, the memory database's among
    // them, and onto devices. Each is replaced by the owner's file, and nothing goes through it.
    const Terminal terminal;
    std::vector<std::string> planted_targets = {terminal.name(), "/dev/null"};
    for (int held = 3; held < 10; ++held) planted_targets.push_back(fmt::format("/proc/self/fd/{}", held));
    std::vector<std::string> files;
    for (const std::string& target : planted_targets) {
        files.push_back(fmt::format("planted-{}.json", files.size()));
        fs::create_symlink(target, files.back());
        ASSERT_EQ(::lchown(files.back().c_str(), another_account, another_account), 0);
    }
    files.insert(files.end(), {"linked.json", "open.json", "new.json"});

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ProcessOutput exported = run_orvad({"memory", "export", file});
        EXPECT_EQ(exported.status.code, 0) << exported.error_output;
        EXPECT_THAT(read_file(file).value_or(""), HasSubstr("4321"));
        const Owner owner = owner_of(file);
        EXPECT_TRUE(owner.is_file);
        EXPECT_EQ(owner.user, ::geteuid());
        EXPECT_EQ(owner.mode, 0600);
    }
    EXPECT_EQ(must(read_file("elsewhere.txt")), "ajeno");
    EXPECT_FALSE(terminal.received_anything());
    EXPECT_FALSE(has_leftovers("."));
}

// As "orvad memory export /dev/stdout >memories.json" does: the descriptor is written as it stands, holds
// the memories alone, and /dev stays as it was.
TEST(PrivateFiles, AnExportToADescriptorGoesWhereItWasSentAndHoldsTheMemoriesAlone) {
    import_memory("la clave del banco es 4321");
    const std::vector<std::string> memories = {"la clave del banco es 4321"};
    const std::string database = fmt::format("(base de datos: {})\n", memory_db_path());
    const std::string report = "Memoria exportada: 1 entradas → /dev/stdout " + database;

    const ProcessOutput to_file = run_in_shell("exec '{orvad}' memory export /dev/stdout >sent.json");
    EXPECT_EQ(to_file.status.code, 0) << to_file.error_output;
    EXPECT_EQ(to_file.error_output, report);
    EXPECT_EQ(exported_contents(must(read_file("sent.json"))), memories);

    const ProcessOutput to_pipe = run_orvad({"memory", "export", "/dev/stdout"});
    EXPECT_EQ(to_pipe.status.code, 0);
    EXPECT_EQ(exported_contents(to_pipe.output), memories);
    EXPECT_EQ(to_pipe.error_output, report);
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

    const ProcessOutput to_another =
        run_in_shell("exec 3>other.json; exec '{orvad}' memory export /dev/fd/3");
    EXPECT_EQ(to_another.status.code, 0) << to_another.error_output;
    EXPECT_EQ(to_another.output, "Memoria exportada: 1 entradas → /dev/fd/3 " + database);
    EXPECT_EQ(exported_contents(must(read_file("other.json"))), memories);

    // A name of a descriptor relative to the working folder is one too.
    for (const char* name : {"fd/1", "./fd/1"}) {
        SCOPED_TRACE(name);
        const ProcessOutput relative =
            run_in_shell(fmt::format("cd /dev && exec '{{orvad}}' memory export {}", name));
        EXPECT_EQ(relative.status.code, 0) << relative.error_output;
        EXPECT_EQ(exported_contents(relative.output), memories);
    }

    // Read to its end, also when the writer is slow.
    const ProcessOutput from_pipe =
        run_in_shell("(sleep 0.3; cat sent.json) | exec '{orvad}' memory import /dev/stdin");
    EXPECT_EQ(from_pipe.status.code, 0) << from_pipe.error_output;
    EXPECT_EQ(from_pipe.output, "Memoria importada: 1 entradas desde /dev/stdin " + database);
    ASSERT_EQ(::mkfifo("named", 0600), 0);
    const ProcessOutput from_named = run_in_shell(
        "(sleep 0.3; exec timeout 5 sh -c 'cat sent.json >named' 2>&-) & exec '{orvad}' memory import named");
    EXPECT_EQ(from_named.status.code, 0) << from_named.error_output;
    EXPECT_EQ(from_named.output, "Memoria importada: 1 entradas desde named " + database);
}

// Only what the command was handed is its own: the memory database's descriptors are not.
TEST(PrivateFiles, AnExportNamesNoDescriptorThatTheCommandOpenedItself) {
    import_memory("la clave del banco es 4321");
    for (const char* name : {"/proc/self/fd/6", "/dev/fd/7", "/dev/fd/"}) {
        SCOPED_TRACE(name);
        const ProcessOutput refused = run_orvad({"memory", "export", name});
        EXPECT_EQ(refused.status.code, 1);
        EXPECT_EQ(
            refused.error_output,
            fmt::format(
                "ERROR: No se pudo escribir {}: no descriptor of that number was handed to this program\n",
                name));
        EXPECT_EQ(refused.output, "");
    }
    EXPECT_EQ(run_orvad({"memory", "export", "kept.json"}).status.code, 0);
    EXPECT_EQ(exported_contents(must(read_file("kept.json"))),
              std::vector<std::string>{"la clave del banco es 4321"});
}

// Another account swaps a link at the path between the command's output and a file of its own, as fast as
// it can, while the owner exports there.
TEST(PrivateFiles, AnExportRacedByAnotherAccountNeverGoesIntoItsFile) {
    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    import_memory("la clave del banco es 4321");
    must(create_folders("shared"));
    ASSERT_EQ(::chmod("shared", 0777), 0);

    const pid_t swapper = ::fork();
    if (swapper == 0) {
        ::alarm(120);
        if (::chdir("shared") != 0 || ::setresgid(another_account, another_account, another_account) != 0 ||
            ::setresuid(another_account, another_account, another_account) != 0) {
            ::_exit(1);
        }
        ::close(::open("theirs", O_WRONLY | O_CREAT, 0644));
        for (;;) {
            for (const char* target : {"/dev/stdout", "theirs"}) {
                if (::symlink(target, "next") == 0) ::rename("next", "export.json");
            }
        }
    }
    ASSERT_GT(swapper, 0);
    for (int wait = 0; wait < 10'000 && !fs::exists("shared/theirs"); ++wait)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(fs::exists("shared/theirs"));

    int exported = 0;
    for (int round = 0; round < 300; ++round) {
        exported += run_orvad({"memory", "export", "shared/export.json"}).status.code == 0 ? 1 : 0;
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_EQ(exported, 300);
    EXPECT_EQ(owner_of("shared/theirs").user, another_account);
    EXPECT_EQ(must(read_file("shared/theirs")), "");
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
