/*
 * Checks what the file functions promise without relying on one platform: exact bytes, error
 * kinds, limits, which calls may replace a file, and that atomic writes hold up against readers
 * and sweepers running at the same time. Each fixture test works in a temporary folder of its own,
 * whose name has a blank and a non-ASCII letter, so paths must survive conversion throughout.
 */
#include "platform/files.h"

#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace orva {
namespace {

using namespace std::literals;
using Kind = IoError::Kind;

// Gives nullopt for a success, so comparing with an expected kind fails plainly when a call
// succeeds by mistake, without asking a good result for its error.
template <class T>
std::optional<Kind> failure(const IoResult<T>& result) {
    return result ? std::nullopt : std::optional(result.error().kind);
}

class Files : public testing::Test {
protected:
    // Keyed by name, so comparisons do not depend on the order in which the system lists entries.
    std::map<std::string, FileKind> listing() const {
        std::map<std::string, FileKind> kinds;
        const auto entries = list_folder(root).value();
        for (const auto& entry : entries) kinds[to_utf8(entry.name)] = entry.kind;
        return kinds;
    }

    // Declared before root and file, which are initialised from it.
    TemporaryFolder folder = TemporaryFolder::create("orva año ").value();
    Path root = folder.path();
    Path file = root / to_path("niño.txt");
};

TEST_F(Files, KeepsBytesAsTheyAre) {
    // The s suffix keeps the NUL and what follows it, which makes 7 bytes; with "end" the file has
    // 10. The line ending and 0x1A are bytes that a text mode might alter, and 0xFF makes the
    // content invalid as UTF-8, hence InvalidData below.
    const auto bytes = "a\r\n\0\x1a\xff\n"s;
    ASSERT_TRUE(write_file(file, "a longer text that must vanish"));
    ASSERT_TRUE(write_file(file, bytes));
    ASSERT_TRUE(append_to_file(file, "end"));

    EXPECT_EQ(read_file(file).value(), bytes + "end");
    EXPECT_EQ(failure(read_text_file(file)), Kind::InvalidData);
    const auto info = file_info(file).value();
    EXPECT_EQ(info.size, 10U);
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - info.modified), 1min);
}

TEST_F(Files, WhatThisUserMakesIsItsOwn) {
    ASSERT_TRUE(write_file(file, "a"));
    EXPECT_TRUE(belongs_to_this_user(root));
    EXPECT_TRUE(belongs_to_this_user(file));
    EXPECT_FALSE(belongs_to_this_user(root / "missing"));
    EXPECT_TRUE(append_to_own_file(file, "b"));
    // Unlike append_to_file, this call does not create a file that is missing.
    EXPECT_EQ(failure(append_to_own_file(root / "missing", "c")), Kind::NotFound);
    EXPECT_FALSE(path_exists(root / "missing"));
    EXPECT_EQ(read_file(file).value(), "ab");
}

TEST_F(Files, ReadsUpToALimit) {
    ASSERT_TRUE(write_file(file, "12345"));
    // The limit is inclusive: 5 bytes pass with 5 and fail with 4. SIZE_MAX covers a limit to
    // which nothing can be added without wrapping to zero.
    EXPECT_EQ(read_file(file, 5).value(), "12345");
    EXPECT_EQ(read_file(file, SIZE_MAX).value(), "12345");
    EXPECT_EQ(failure(read_file(file, 4)), Kind::TooLarge);
    // Here the number is a length to cut at, so a longer file is no error.
    EXPECT_EQ(read_file_start(file, 2).value(), "12");
}

TEST_F(Files, AReaderSeesWhatIsAppendedLater) {
    ASSERT_TRUE(append_to_file(file, "one"));
    const auto reader = FileReader::open(file).value();
    // Offset 9 lies beyond the 3 bytes written so far, which gives an empty result and not an
    // error.
    EXPECT_EQ(reader.read_at(9, 100).value(), "");
    ASSERT_TRUE(append_to_file(file, " two"));
    // The content is now "one two". From offset 2 that leaves 5 bytes, fewer than the 100 asked
    // for, through the reader opened before the second append.
    EXPECT_EQ(reader.read_at(2, 100).value(), "e two");
}

TEST_F(Files, ErrorsTellTheirKindAndNumber) {
    const auto missing = read_file(file).error();
    EXPECT_TRUE(missing.not_found());
    // Linux and Windows both use number 2 for a missing file, so one suffix fits both.
    EXPECT_TRUE(fmt::format("{}", missing).ends_with(" (os error 2)"));
    EXPECT_FALSE(read_file(root));
}

TEST_F(Files, NothingIsAtAPathMissingOrBelowAFile) {
    ASSERT_TRUE(write_file(file, "a file, not a folder"));
    EXPECT_TRUE(file_info(root / "missing").error().nothing_at_path());
    // The system may report a path below a file differently from a missing name, on Linux as "not
    // a directory". nothing_at_path() has to cover both.
    EXPECT_TRUE(file_info(file / "child").error().nothing_at_path());
    EXPECT_TRUE(remove_file(file / "child").error().nothing_at_path());
    EXPECT_FALSE(read_file(root).error().nothing_at_path());
    EXPECT_FALSE((IoError{Kind::PermissionDenied, "refused"}.nothing_at_path()));
}

TEST_F(Files, ANulDoesNotCutThePath) {
    ASSERT_TRUE(write_file(root / "secret", "kept"));
    // The sv suffix keeps the NUL inside the name. A system call that takes a C string would stop
    // there and act on "secret", which exists, so the calls below must refuse the path before
    // that.
    const auto path = root / to_path("secret\0.txt"sv);
    EXPECT_EQ(failure(read_file(path)), Kind::InvalidInput);
    EXPECT_EQ(failure(write_file(path, "")), Kind::InvalidInput);
    EXPECT_EQ(failure(remove_tree(path)), Kind::InvalidInput);
    EXPECT_EQ(failure(canonical_path(path)), Kind::InvalidInput);
    EXPECT_EQ(read_file(root / "secret").value(), "kept");
}

TEST_F(Files, OnlyTheReplacingCallsReplace) {
    const auto other = root / "other";
    ASSERT_TRUE(create_new_file(file, "first"));
    ASSERT_TRUE(create_new_file(other, "second"));

    EXPECT_EQ(failure(create_new_file(file, "third")), Kind::AlreadyExists);
    EXPECT_EQ(failure(rename_without_replacing(other, file)), Kind::AlreadyExists);
    EXPECT_EQ(read_file(file).value(), "first");

    ASSERT_TRUE(rename_replacing(other, file));
    ASSERT_TRUE(rename_without_replacing(file, other));
    EXPECT_EQ(read_file(other).value(), "second");
    EXPECT_FALSE(path_exists(file));
}

TEST_F(Files, AnAtomicWriteIsNeverSeenInPart) {
    // The contents differ in length and in letter, so a cut or mixed file equals neither.
    const std::string contents[] = {std::string(200'000, 'a'), std::string(100'000, 'b')};
    ASSERT_TRUE(write_file_atomically(file, contents[0]));
    std::atomic<bool> done = false;
    // Declared after the contents and the flag, so it is joined before they go, even when the
    // assertion below leaves the test early.
    const std::jthread writer([&] {
        for (int round = 1; round <= 20; ++round)
            EXPECT_TRUE(write_file_atomically(file, contents[round % 2]));
        done = true;
    });
    while (!done) {
        // A failed read becomes "", which matches neither content: the name must never be missing
        // during a replacement.
        const auto seen = read_file(file).value_or("");
        ASSERT_TRUE(seen == contents[0] || seen == contents[1]) << seen.size();
    }
}

TEST_F(Files, AFileThatTakesTheNameOfAnotherHasAnotherId) {
    ASSERT_TRUE(write_file_atomically(file, "same"));
    const auto first = file_info(file).value();
    ASSERT_TRUE(write_file(file, "same"));
    // A plain write reuses the file and keeps its id. The atomic one makes a second file while the
    // first still exists, so the two cannot share an id, although the content is the same.
    EXPECT_EQ(file_info(file).value().id, first.id);
    ASSERT_TRUE(write_file_atomically(file, "same"));
    EXPECT_NE(file_info(file).value().id, first.id);
}

TEST_F(Files, AnAtomicWriteLeavesNoTemporaryFile) {
    ASSERT_TRUE(write_file(root / "state.tmp", "left by a crash"));
    ASSERT_TRUE(write_file_atomically(file, "new", {.temporary = root / "state.tmp"}));
    ASSERT_TRUE(create_folders(root / "folder"));
    // The rename onto a folder fails after the content has been prepared; the listing below shows
    // that no temporary file stays behind on that path either.
    EXPECT_FALSE(write_file_atomically(root / "folder", "cannot replace a folder"));

    EXPECT_EQ(read_file(file).value(), "new");
    EXPECT_EQ(listing(), (std::map{std::pair{"folder"s, FileKind::Directory}, {"niño.txt", FileKind::File}}));
}

// What a killed writer left goes, while what a living one writes at that moment stays, however many starts
// sweep the folder together: its writes all succeed.
TEST_F(Files, OnlyTheTemporaryFilesOfEndedWritersAreAbandoned) {
    const std::string left_by_a_kill = ".0b4c3f0e-7d1a-4e2b-9c8d-1f2e3a4b5c6d.tmp";
    // The first name differs from the abandoned one only in its last character, "g", which is no
    // hex digit. The sweep must go by the exact form of the name, not merely by the dot and the
    // ".tmp".
    const std::vector<std::string> kept = {".0b4c3f0e-7d1a-4e2b-9c8d-1f2e3a4b5c6g.tmp", ".notes.tmp",
                                           "state.tmp"};
    ASSERT_TRUE(write_file(root / left_by_a_kill, std::string(100'000, 'k')));
    for (const std::string& name : kept) ASSERT_TRUE(write_file(root / name, "mine"));

    std::atomic<bool> done = false;
    std::jthread writer([&] {
        for (int round = 0; round < 300; ++round) {
            EXPECT_TRUE(write_file_atomically(file, std::string(20'000 + round, 'w'))) << round;
        }
        done = true;
    });
    std::atomic<std::size_t> removed = 0;
    {
        // Leaving this block joins all eight sweepers, so the count is final when it is read.
        std::vector<std::jthread> sweepers;
        for (int sweeper = 0; sweeper < 8; ++sweeper) {
            sweepers.emplace_back([&] {
                while (!done) removed += remove_abandoned_temporaries(root);
            });
        }
    }
    writer.join();

    // Also, now and then, one that the writer had just made and not yet claimed, which it then makes again.
    EXPECT_GE(removed.load(), 1U);
    EXPECT_FALSE(path_exists(root / left_by_a_kill));
    for (const std::string& name : kept) EXPECT_EQ(read_file(root / name).value_or(""), "mine") << name;
    // The last round is 299, so the final size is 20,000 + 299.
    EXPECT_EQ(read_file(file).value().size(), 20'299U);
    EXPECT_EQ(listing().size(), kept.size() + 1);
}

TEST_F(Files, AnAtomicWriteCreatesTheFoldersAboveWhenAsked) {
    const auto deep = root / "a" / "b" / "state.json";
    EXPECT_EQ(failure(write_file_atomically(deep, "{}")), Kind::NotFound);
    ASSERT_TRUE(write_file_atomically(deep, "{}", {.create_folders = true}));
    EXPECT_EQ(read_file(deep).value(), "{}");

    ASSERT_TRUE(write_file(file, "a file, not a folder"));
    EXPECT_FALSE(write_file_atomically(file / "state.json", "{}", {.create_folders = true}));
    EXPECT_EQ(read_file(file).value(), "a file, not a folder");
}

TEST_F(Files, CreatesAndRemovesNestedFolders) {
    // The empty last part leaves a trailing separator, which must not disturb creation. Creating
    // the same folders again is a success.
    const auto deep = root / "a" / "b" / "c" / "";
    ASSERT_TRUE(create_folders(deep));
    ASSERT_TRUE(create_folders(deep));
    ASSERT_TRUE(write_file(deep / "file", ""));
    EXPECT_FALSE(create_folders(deep / "file"));
    EXPECT_FALSE(create_folders(deep / "file" / "below"));
    EXPECT_EQ(canonical_path(deep / ".." / ".").value(), canonical_path(root).value() / "a" / "b");

    ASSERT_TRUE(remove_tree(root / "a"));
    EXPECT_TRUE(listing().empty());
    EXPECT_EQ(failure(remove_tree(root / "a")), Kind::NotFound);
}

TEST_F(Files, ATemporaryFolderGoesWithItsLastOwner) {
    ASSERT_TRUE(write_file(file, ""));
    {
        // Ownership moves to the inner variable, so the folder goes at the end of this block, and
        // the fixture's emptied member has nothing left to remove.
        const auto owner = std::move(folder);
        EXPECT_TRUE(is_file(file));
    }
    EXPECT_FALSE(path_exists(root));
}

}  // namespace
}  // namespace orva
