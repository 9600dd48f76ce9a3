/*
 * Drives WorkspaceFiles, Terminal and run_script in a real folder tree with symbolic links. The
 * fixture makes the tree and enters root, and the tests then use paths relative to it, checking
 * results through the classes and directly on disk. Together they settle which paths count as
 * outside, when a link is followed and when the link itself is acted on.
 */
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
        // Targets are resolved from root, where the links lie: folder-link leads to the parent,
        // and dangling to an absent file that a plain write through the link would create.
        std::filesystem::create_symlink("../secret.txt", "root/file-link");
        std::filesystem::create_symlink("..", "root/folder-link");
        std::filesystem::create_symlink("../planted.txt", "root/dangling");
        std::filesystem::create_symlink("inside.txt", "root/honest");
        must(set_current_folder("root"));
    }

    // Initialised before the constructor body enters root, so it names the folder that holds root.
    const std::string outside = to_utf8(must(current_folder()));
    WorkspaceFiles files;
};

ASYNC_TEST_F(Workspace, NothingOutsideTheRootIsReadWrittenOrRevealed) {
    // ../absent must get the same answer as an existing file, or the error would tell what exists.
    // root-two shares a text prefix with root, so comparing paths as plain strings is not enough.
    // The last path contains a zero byte, hence the explicit length.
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
    // Three spellings of the root itself, which is inside the workspace but may not be removed.
    for (const std::string& root : {std::string(), std::string("a/.."), outside + "/root/"}) {
        EXPECT_EQ((co_await files.remove(root)).error().code, "WORKSPACE_ROOT");
    }

    EXPECT_EQ(must(co_await files.read(outside + "/root/honest")), "dentro");
    // Removing a link takes away the link, not its target.
    must(co_await files.remove("folder-link"));
    must(co_await files.remove("file-link"));
    EXPECT_EQ(content_of("../secret.txt"), "fuera");
    // Just root, root-two and secret.txt: no planted.txt or new folder has appeared.
    EXPECT_EQ(must(list_folder("..")).size(), 3u);
}

ASYNC_TEST_F(Workspace, LinksThatStayInsideTheRootLeadWhereTheyLead) {
    must(create_folders("deep/er"));
    std::filesystem::create_symlink("deep", "relative");
    std::filesystem::create_symlink(outside + "/root/deep/er", "absolute");
    // Leads through relative to deep/er, the same folder as absolute.
    std::filesystem::create_symlink("relative/er/../er", "chained");

    must(co_await files.write("relative/a.txt", "a"));
    must(co_await files.write("absolute/b.txt", "b"));
    must(co_await files.write("chained/c.txt", "c"));
    EXPECT_EQ(content_of("deep/a.txt"), "a");
    EXPECT_EQ(must(co_await files.read("deep/er/b.txt")), "b");
    EXPECT_EQ(must(co_await files.read("absolute/c.txt")), "c");
    must(co_await files.write("honest", "nuevo"));
    EXPECT_EQ(content_of("inside.txt"), "nuevo");
    EXPECT_EQ(must(link_info("honest")).kind, FileKind::Link);

    const auto listed = must(co_await files.list("chained"));
    EXPECT_EQ(listed.size(), 2u);
    // Listed paths keep the caller's spelling rather than the resolved folder.
    EXPECT_EQ(listed.at(0).path, "chained/b.txt");
    must(co_await files.create("absolute/new", EntryType::Directory));
    must(co_await files.rename("relative/a.txt", "absolute/new/a.txt"));
    // The folder still holds a.txt, so it is removed along with its contents.
    must(co_await files.remove("chained/new"));
    EXPECT_FALSE(path_exists("deep/er/new"));
    EXPECT_TRUE(co_await files.exists("absolute/b.txt"));
}

ASYNC_TEST_F(Workspace, AFolderIsNeverMovedIntoItselfNorIsAnythingMadeForThatButALinkToItMayMoveIntoIt) {
    must(create_folders("d/e"));
    std::filesystem::create_symlink("d", "to-d");
    // The check has to work on resolved paths: to-d/e is d/e, so moving it to d/e/new/x would put
    // it into itself.
    for (const auto& [from, to] : {std::pair{"d", "d/e/f"},
                                   {"d", "d/new/x"},
                                   {"d", "to-d/new/x"},
                                   {"to-d/e", "d/e/new/x"},
                                   {"to-d/e", "to-d/e/new/x"}}) {
        SCOPED_TRACE(fmt::format("{} to {}", from, to));
        EXPECT_EQ((co_await files.rename(from, to)).error().code, "BAD_REQUEST");
    }
    // The refusal must come before any missing parent folder is made.
    EXPECT_FALSE(path_exists("d/new"));
    EXPECT_FALSE(path_exists("d/e/new"));

    // What moves here is the link, not d, so it may land inside d.
    must(co_await files.rename("to-d", "to-d/link"));
    EXPECT_EQ(must(link_info("d/link")).kind, FileKind::Link);
}

ASYNC_TEST_F(Workspace, ACommandIsEndedWithItsChildrenAtTheTimeLimit) {
    const Terminal terminal{.time_limit = 2s};
    // The shell waits for a background sleep whose id goes to pid; ending the shell alone would
    // leave that child running.
    EXPECT_EQ((co_await terminal.run_line("sleep 100 & echo $! >pid; wait")).error().code, "TIMEOUT");
    const std::string pid = content_of("pid");
    EXPECT_TRUE(
        co_await eventually([&] { return !process_exists(must(parse_integer<ProcessId>(trim(pid)))); }));

    EXPECT_EQ((co_await terminal.run_line("ls", "folder-link")).error().code, "PATH_OUTSIDE_WORKSPACE");
    must(create_folders("sub/er"));
    std::filesystem::create_symlink("sub", "to-sub");
    EXPECT_EQ(must(co_await terminal.run_line("pwd", "to-sub/er")).output, outside + "/root/sub/er\n");
    // Output is cut at 1 MiB, 1,048,576 of the 3,000,000 bytes, and the command still counts as a
    // success.
    EXPECT_EQ(must(co_await Terminal().run_line("head -c 3000000 /dev/zero")).output.size(), 1u << 20);
}

ASYNC_TEST_F(Workspace, AScriptGetsItsArgumentsAsTheyStand) {
    // The leading dash could pass for a shell option if the name were handed over bare. The
    // brackets show where each argument starts and ends.
    put_files({{"-c.sh", "printf '[%s]' \"$@\"; exit 3"}});
    const CommandOutput ran = must(co_await run_script({}, "-c.sh", {"a b", "$(id)", "; ls"}));
    EXPECT_EQ(ran.output, "[a b][$(id)][; ls]");
    // A nonzero exit code is part of the result, whereas an absent script is an error.
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_EQ((co_await run_script({}, "absent.sh", {})).error().kind, WorkspaceError::Kind::Failed);
}

}  // namespace
}  // namespace orva::test
