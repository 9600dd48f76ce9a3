#include "platform/environment.h"
#include "platform/process.h"
#include "tests/support/sample_files.h"
#include "workspace/script.h"
#include "workspace/workspace_files.h"

namespace orva::test {
namespace {

/// The workspace is "root". Beside it lie a secret and a folder whose name begins with the root's.
class Workspace : public testing::Test {
protected:
    Workspace() {
        put_files({{"root/inside.txt", "dentro"}, {"secret.txt", "fuera"}, {"root-two/other.txt", "fuera"}});
        std::filesystem::create_symlink("../secret.txt", "root/file-link");
        std::filesystem::create_symlink("..", "root/folder-link");
        std::filesystem::create_symlink("../planted.txt", "root/dangling");
        std::filesystem::create_symlink("inside.txt", "root/honest");
        must(set_current_folder("root"));
    }

    const std::string outside = to_utf8(must(current_folder()));
    WorkspaceFiles files;
};

ASYNC_TEST_F(Workspace, NothingOutsideTheRootIsReadWrittenOrRevealed) {
    const std::string paths[] = {"../secret.txt",
                                 "../absent",
                                 "a/../../secret.txt",
                                 outside + "/secret.txt",
                                 outside + "/root-two/other.txt",
                                 "../root-two/new.txt",
                                 "file-link",
                                 "dangling",
                                 "folder-link/secret.txt",
                                 "folder-link/new/deep.txt",
                                 std::string("a\0b", 3)};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto refused = [](const auto& result) {
            return !result && result.error().code == "PATH_OUTSIDE_WORKSPACE";
        };
        EXPECT_TRUE(refused(co_await files.read(path)));
        EXPECT_TRUE(refused(co_await files.list(path)));
        EXPECT_TRUE(refused(co_await files.exists(path)));
        EXPECT_TRUE(refused(co_await files.write(path, "x")));
        EXPECT_TRUE(refused(co_await files.create(path, EntryType::Directory)));
        EXPECT_FALSE(co_await files.rename("inside.txt", path));
    }
    EXPECT_FALSE(co_await files.remove("folder-link/secret.txt"));
    EXPECT_FALSE(co_await files.rename("folder-link/secret.txt", "stolen"));
    for (const std::string& root : {std::string(), std::string("a/.."), outside + "/root/"}) {
        EXPECT_EQ((co_await files.remove(root)).error().code, "WORKSPACE_ROOT");
    }

    EXPECT_EQ(must(co_await files.read(outside + "/root/honest")), "dentro");
    must(co_await files.remove("folder-link"));
    must(co_await files.remove("file-link"));
    EXPECT_EQ(content_of("../secret.txt"), "fuera");
    EXPECT_EQ(must(list_folder("..")).size(), 3u);
}

ASYNC_TEST_F(Workspace, ACommandIsEndedWithItsChildrenAtTheTimeLimit) {
    const Terminal terminal{.time_limit = 2s};
    EXPECT_EQ((co_await terminal.run_line("sleep 100 & echo $! >pid; wait")).error().code, "TIMEOUT");
    const std::string pid = content_of("pid");
    EXPECT_TRUE(
        co_await eventually([&] { return !process_exists(must(parse_integer<ProcessId>(trim(pid)))); }));

    EXPECT_EQ((co_await terminal.run_line("ls", "folder-link")).error().code, "PATH_OUTSIDE_WORKSPACE");
    EXPECT_EQ(must(co_await Terminal().run_line("head -c 3000000 /dev/zero")).output.size(), 1u << 20);
}

ASYNC_TEST_F(Workspace, AScriptGetsItsArgumentsAsTheyStand) {
    put_files({{"-c.sh", "printf '[%s]' \"$@\"; exit 3"}});
    const CommandOutput ran = must(co_await run_script({}, "-c.sh", {"a b", "$(id)", "; ls"}));
    EXPECT_EQ(ran.output, "[a b][$(id)][; ls]");
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_EQ((co_await run_script({}, "absent.sh", {})).error().kind, WorkspaceError::Kind::Failed);
}

}  // namespace
}  // namespace orva::test
