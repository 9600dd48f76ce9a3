/*
 * Exercises the file functions against what a Linux system can put in their way: pipes, devices,
 * links, other owners, a full disk, locks and a hidden /proc. A typical test plants the obstacle
 * with direct system calls, calls the function, then reads back what had to survive. Parts that
 * need a second account come last in their tests, so that the rest has been checked before
 * SKIP_WITHOUT_ANOTHER_ACCOUNT is reached.
 */
#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/confined_folder.h"
#include "platform/files.h"
#include "tests/support/another_account.h"
#include "tests/support/small_disk.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using test::another_account;

class LinuxFiles : public testing::Test {
protected:
    // Follows links: for a link this is the mode of its target, so link_info has to tell first
    // whether the path is a link.
    static int mode_of(const Path& path) { return static_cast<int>(fs::status(path).permissions()); }

    // Must stay the first member, since root and file are derived from it in order of declaration.
    // The folder goes when this owner is destroyed.
    TemporaryFolder folder = TemporaryFolder::create().value();
    Path root = folder.path();
    Path file = root / "file";
};

TEST_F(LinuxFiles, PipesAndDevicesNeitherHangNorFillTheMemory) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Nobody holds the other end of the pipe, so an ordinary blocking open would wait here for
    // ever.
    EXPECT_FALSE(read_file(file));
    EXPECT_FALSE(write_file(file, "nobody reads this"));
    // /dev/zero never ends and has no size to check beforehand, so the limit has to be applied to
    // the bytes actually read.
    EXPECT_EQ(read_file("/dev/zero", 100'000).error().kind, IoError::Kind::TooLarge);
    EXPECT_EQ(write_file("/dev/full", "x").error().text(), "No space left on device (os error 28)");
}

TEST_F(LinuxFiles, AnAtomicWriteKeepsPermissionsUnlessItIsPrivate) {
    ASSERT_TRUE(write_file(file, ""));
    fs::permissions(file, fs::perms{0754});
    ASSERT_TRUE(write_file_atomically(file, "script"));
    // An atomic write puts a new file under the name, so the old mode survives only if it is
    // carried over. Private access overrides that below.
    EXPECT_EQ(mode_of(file), 0754);
    ASSERT_TRUE(write_file_atomically(file, "secret", {.access = Access::Private}));
    EXPECT_EQ(mode_of(file), 0600);
    EXPECT_EQ(mode_of(root), 0700);
}

TEST_F(LinuxFiles, BelowAPrivateFolderAllIsCreatedPrivateAndAReplacedFileKeepsItsOwnersBits) {
    const Path open = root / "open";
    ASSERT_TRUE(create_folders(open));
    ASSERT_TRUE(write_file(open / "script", ""));
    fs::permissions(open / "script", fs::perms{0755});
    fs::permissions(open, fs::perms{0755});
    // The two changed entries are the folder itself and the script. Only the bits of group and
    // others go: 0755 becomes 0700, and the script stays executable for its owner.
    EXPECT_EQ(make_tree_private(open), 2);
    EXPECT_EQ(mode_of(open / "script"), 0700);

    // From here on the same calls create private entries below this folder: folders get 0700 and
    // new files 0600, while the replaced script keeps its 0700.
    keep_private_below(open);
    ASSERT_TRUE(create_folders(open / "inner"));
    ASSERT_TRUE(write_file(open / "inner" / "new", ""));
    ASSERT_TRUE(write_file_atomically(open / "replaced", "one"));
    ASSERT_TRUE(write_file_atomically(open / "script", "#!/bin/sh\n"));
    EXPECT_EQ(mode_of(open / "inner"), 0700);
    EXPECT_EQ(mode_of(open / "inner" / "new"), 0600);
    EXPECT_EQ(mode_of(open / "replaced"), 0600);
    EXPECT_EQ(mode_of(open / "script"), 0700);
    // Zero changes confirm that nothing created since the first pass was open to others.
    EXPECT_EQ(make_tree_private(open), 0);
}

TEST_F(LinuxFiles, LinksAreNotFollowedWhereThatWouldDestroy) {
    ASSERT_TRUE(create_folders(root / "kept"));
    ASSERT_TRUE(create_folders(root / "doomed"));
    ASSERT_TRUE(write_file(root / "kept/file", "kept"));
    fs::create_symlink(root / "kept", root / "doomed/link");
    fs::create_symlink(root / "kept", root / "link");
    // This link occupies the name that the atomic write below is told to use for its temporary
    // file. Following it would write "new" into kept/file.
    fs::create_symlink(root / "kept/file", root / "file.tmp");
    EXPECT_EQ(list_folder(root / "doomed").value().at(0).kind, FileKind::Link);
    EXPECT_TRUE(is_folder(root / "link"));

    EXPECT_TRUE(remove_tree(root / "doomed"));
    // With a trailing slash the system resolves the link to the folder behind it, which is how a
    // removal could come to empty "kept".
    EXPECT_TRUE(remove_tree(root / "link/"));
    EXPECT_TRUE(write_file_atomically(file, "new", {.temporary = root / "file.tmp"}));
    EXPECT_EQ(read_file(root / "kept/file").value(), "kept");
}

TEST_F(LinuxFiles, OnlyAFileOfThisUserIsAppendedToAsItsOwn) {
    ASSERT_TRUE(write_file(file, "ab"));
    fs::create_symlink(file, root / "link");
    fs::create_symlink(root / "missing", root / "dangling");
    // A pipe with a reader that never reads would hold the writer for good.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    // O_NONBLOCK lets this open return without a writer. With a reader present, a writer's open
    // would succeed too, so the refusal below cannot come from a missing reader.
    const int reader = ::open((root / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const Path& path : {root / "link", root / "dangling", root / "pipe"}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(append_to_own_file(path, "c").error().kind, IoError::Kind::InvalidInput);
    }
    char held = 0;
    // 0 means that no writer is left and -1 that nothing is waiting; either way no byte reached
    // the pipe.
    EXPECT_LE(::read(reader, &held, 1), 0);
    ::close(reader);
    // Appending through the dangling link with permission to create would have made this file.
    EXPECT_FALSE(path_exists(root / "missing"));

    EXPECT_EQ(read_file(file).value(), "ab");

    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    ASSERT_EQ(::chown(file.c_str(), another_account, another_account), 0);
    EXPECT_FALSE(belongs_to_this_user(file));
    // The link still belongs to this user although its target no longer does: the entry itself is
    // judged, not what it leads to.
    EXPECT_TRUE(belongs_to_this_user(root / "link"));
    EXPECT_EQ(append_to_own_file(file, "c").error().kind, IoError::Kind::PermissionDenied);
    EXPECT_EQ(read_file(file).value(), "ab");
}

// What was opened is judged, not the name: a link that takes the name after a look at it is refused.
TEST_F(LinuxFiles, OnlyAFileOfThisUserIsReadAsItsOwn) {
    ASSERT_TRUE(write_file(file, "ab"));
    EXPECT_EQ(read_own_file(file).value(), "ab");
    // The file holds two bytes, one more than this limit allows.
    EXPECT_EQ(read_own_file(file, 1).error().kind, IoError::Kind::TooLarge);
    const Path planted = root / "planted";
    ASSERT_TRUE(write_file(planted, "planted"));
    fs::create_symlink(planted, root / "link");
    fs::create_symlink(root / "missing", root / "dangling");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    for (const Path& path : {root / "link", root / "dangling", root / "pipe", root}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(read_own_file(path).error().kind, IoError::Kind::InvalidInput);
    }

    ASSERT_EQ(link_info(file).value().kind, FileKind::File);
    ASSERT_EQ(::rename((root / "link").c_str(), file.c_str()), 0);
    EXPECT_EQ(read_own_file(file).error().kind, IoError::Kind::InvalidInput);

    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    ASSERT_EQ(::chown(planted.c_str(), another_account, another_account), 0);
    EXPECT_EQ(read_own_file(planted).error().kind, IoError::Kind::PermissionDenied);
    // The plain read has no such rule about owners, so the refusal above comes from the ownership
    // check and not from the file's mode.
    EXPECT_EQ(read_file(planted).value(), "planted");
}

TEST_F(LinuxFiles, OnlyAStreamOfThisUsersIsWrittenAsItStands) {
    ASSERT_TRUE(write_file(file, "kept"));
    fs::create_symlink(file, root / "link");
    // A link, or nothing, gives way to a private file; what the link led to is left as it was.
    for (const Path& path : {root / "link", root / "missing"}) {
        SCOPED_TRACE(path.string());
        EXPECT_TRUE(PrivateDestination::open(path).value().write("private"));
        EXPECT_EQ(link_info(path).value().kind, FileKind::File);
        EXPECT_EQ(mode_of(path), 0600);
        EXPECT_EQ(read_file(path).value(), "private");
    }
    EXPECT_EQ(read_file(file).value(), "kept");
    EXPECT_EQ(PrivateDestination::open(root).error().kind, IoError::Kind::IsADirectory);

    // Of the descriptors, only those that the program was started with are its caller's.
    const int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // This descriptor was opened by the test itself, so naming it through /dev/fd must be refused
    // for writing and for reading alike.
    const Path own = fmt::format("/dev/fd/{}", held);
    EXPECT_EQ(PrivateDestination::open(own).error().kind, IoError::Kind::InvalidInput);
    EXPECT_EQ(read_text_from(own).error().kind, IoError::Kind::InvalidInput);
    ::close(held);
    EXPECT_EQ(read_file(file).value(), "kept");
    EXPECT_EQ(read_text_from(file).value(), "kept");
    EXPECT_TRUE(PrivateDestination::open("/dev/stdout").value().is_standard_output());

    // A pipe of this user's waits for its reader, who may come later.
    const Path pipe = root / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    int reader = -1;
    // The reader arrives 200 ms late, so the open below runs into a pipe without a reader and has
    // to wait for one instead of failing.
    std::jthread late_reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    });
    const auto opened = PrivateDestination::open(pipe);
    // The thread sets reader without a lock, so it has to be joined before reader is used.
    late_reader.join();
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_GE(reader, 0);
    const PrivateDestination& piped = *opened;
    EXPECT_FALSE(piped.is_standard_output());
    EXPECT_TRUE(piped.write("piped"));
    std::array<char, 16> got{};
    // The reader does not block, so a write that never arrived shows as a failed read and not as a
    // hang.
    EXPECT_EQ(::read(reader, got.data(), got.size()), 5);
    EXPECT_EQ(std::string(got.data(), 5), "piped");

    // Another user's pipe is replaced, never written.
    SKIP_WITHOUT_ANOTHER_ACCOUNT();
    ASSERT_EQ(::chown(pipe.c_str(), another_account, another_account), 0);
    EXPECT_TRUE(PrivateDestination::open(pipe).value().write("leaked"));
    // The reader still holds the old pipe, where the text would arrive had it been written there.
    // It is found in the new file under the same name.
    EXPECT_LE(::read(reader, got.data(), got.size()), 0);
    EXPECT_EQ(read_file(pipe).value(), "leaked");
    EXPECT_EQ(mode_of(pipe), 0600);
    ::close(reader);

    // Another user keeps nothing in the empty device, which is written as it stands: it could not replace it.
    const pid_t child = ::fork();
    // The change of account cannot be undone, so it happens in a child. The child leaves through
    // _exit, which runs no destructors: those would remove the temporary folder that the parent
    // still uses.
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        const bool written =
            ::setgid(another_account) == 0 && ::setuid(another_account) == 0 &&
            PrivateDestination::open("/dev/null").and_then([](const PrivateDestination& null) {
                return null.write("x");
            });
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// As the disk fills, one writer's large blocks fail and are taken back, while another's small ones go on:
// every small block that was reported as added is there, and every block is whole or absent.
TEST_F(LinuxFiles, AFailedAppendTakesBackNothingThatAnotherAdded) {
    // At 1 MiB the disk holds at most 21 large blocks (21 × 48 KiB = 1008 KiB), so large appends
    // soon start to fail, while a small block of 10 bytes can still fit.
    const test::SmallDisk small(root / "disk", "1m");
    const Path notes = small.folder() / "notes.md";
    ASSERT_TRUE(write_file(notes, ""));
    const std::string large(48 * 1024, 'L');
    const std::string little = "- sssssss\n";

    std::atomic<bool> done = false;
    std::size_t large_kept = 0;
    std::jthread large_writer([&] {
        while (!done) large_kept += append_to_own_file(notes, large).has_value();
    });
    std::size_t little_kept = 0;
    for (int block = 0; block < 2000; ++block) little_kept += append_to_own_file(notes, little).has_value();
    done = true;
    // Only the writer thread touches large_kept, so it may be read once that thread has been
    // joined.
    large_writer.join();

    std::string content = read_file(notes).value();
    // Counts the copies of a block and cuts each one out. The search resumes at the same position
    // because the text behind the cut has moved up to it. Whatever remains after both counts
    // belongs to no whole block.
    const auto count = [&](const std::string& block) {
        std::size_t found = 0;
        for (auto at = content.find(block); at != std::string::npos; at = content.find(block, at)) {
            content.erase(at, block.size());
            ++found;
        }
        return found;
    };
    EXPECT_EQ(count(large), large_kept);
    EXPECT_EQ(count(little), little_kept);
    EXPECT_TRUE(content.empty()) << content.size() << " bytes of no whole block";
    // Without this the test would also pass if no small append had ever succeeded.
    EXPECT_GT(little_kept, 0U);
}

// Whoever may read a file may lock it, and never let go: an append waits only so long for its turn, then
// fails and adds nothing, so that no thread is lost to it.
TEST_F(LinuxFiles, AnAppendGivesUpOnAFileThatSomebodyElseHoldsLocked) {
    ASSERT_TRUE(write_file(file, "kept\n"));
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // flock asks for no write access, so even a descriptor opened for reading can take the
    // exclusive lock.
    ASSERT_EQ(::flock(reader, LOCK_EX), 0);
    auto appending = std::async(std::launch::async, [&] { return append_to_own_file(file, "- mine\n"); });
    // The append runs in a thread of its own so that this wait can be bounded. The lock is let go
    // before the assertion, because the future's destructor waits for the thread, and a held lock
    // could keep that thread stuck for good.
    const bool answered = appending.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::close(reader);
    ASSERT_TRUE(answered);
    EXPECT_FALSE(appending.get());
    EXPECT_EQ(read_file(file).value(), "kept\n");
}

TEST_F(LinuxFiles, AConfinedFolderSaysThatItNeedsProc) {
    // An empty disk mounted over /proc hides the real one, and opening has to report that cause
    // instead of a bare system error.
    const test::SmallDisk hidden("/proc", "64k");
    const auto opened = ConfinedFolder::open(root);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "/proc is not mounted, and files are reached through it");
}

TEST(LinuxPaths, ANameThatIsNotUtf8StillFormatsAsUtf8) {
    // The byte 0xFF occurs nowhere in UTF-8 and becomes U+FFFD. The space also ends the escape,
    // since a "b" right behind it would be read as another hex digit.
    EXPECT_EQ(fmt::format("{}", Path("a\xff b")), "a\uFFFD b");
}

}  // namespace
}  // namespace orva
