/*
 * Checks an index of text files from scanning a folder to ranked hits, including what is kept on
 * disk between two CodeIndex objects. The fixture writes two readable files, one that is not UTF-8
 * and one inside node_modules, and the tests index them by folder or by path. Failures come back
 * as errors whose text is compared.
 */
#include "memory/code_index.h"

#include "platform/files.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using namespace testing;
using test::must;
using test::run;

struct CodeIndexTest : Test {
    CodeIndexTest() {
        must(create_folders("project/node_modules"));
        must(write_file("project/net.txt", "Open the socket and listen.\n\nClose the socket at the end."));
        must(write_file("project/disk.txt", "Flush the file to the disk."));
        // The byte FF occurs nowhere in UTF-8. A scan of the folder passes over this file, but
        // naming it directly is an error.
        must(write_file("project/binary.txt", "\xFF is no text, however long it goes on"));
        must(write_file("project/node_modules/other.txt", "Close the socket, says a dependency."));
    }

    CodeIndex index{"code-rag"};
};

TEST_F(CodeIndexTest, FindsTheClosestChunksAfterARestart) {
    // net.txt gives a chunk for each of its two paragraphs and disk.txt gives one, hence 2 files
    // and 3 chunks.
    EXPECT_THAT(must(run(index.index("project"))), FieldsAre(2, 3, 3));

    const auto hits = must(run(CodeIndex("code-rag").search("close socket", 2)));
    ASSERT_THAT(hits, SizeIs(2));
    EXPECT_EQ(hits[0].chunk.content, "Close the socket at the end.");
    EXPECT_THAT(hits[0].chunk.file_path, Optional(EndsWith("/project/net.txt")));
    EXPECT_EQ(hits[0].chunk.start_line, 3);
    EXPECT_EQ(hits[1].chunk.start_line, 1);
    EXPECT_GT(hits[0].score, hits[1].score);
}

TEST_F(CodeIndexTest, IndexingAFileAgainReplacesItsChunksHoweverItIsSpelled) {
    must(run(index.index("project")));
    must(write_file("project/net.txt", "Nothing is left of the network."));
    // The two old chunks of net.txt make way for one, which with that of disk.txt leaves 2. Were
    // the path not normalised first, the old chunks would stay beside the new one.
    EXPECT_THAT(must(run(index.index("./project/../project/net.txt"))), FieldsAre(1, 1, 2));
}

TEST_F(CodeIndexTest, SaysWhatIsWrongAndLeavesADamagedFileAlone) {
    EXPECT_THAT(run(index.search("socket", 5)).error(), HasSubstr("is empty"));
    EXPECT_THAT(run(index.index("missing")).error(), StartsWith("Cannot index 'missing': "));
    EXPECT_THAT(run(index.index("project/binary.txt")).error(), HasSubstr("UTF-8"));

    // Works only while no folder of that name exists, so the failed calls above must not have
    // created one.
    must(write_file("code-rag", "a file in the folder's way"));
    EXPECT_THAT(run(index.index("project")).error(), StartsWith("Cannot save the code index"));
    EXPECT_FALSE(run(index.search("socket", 5)));

    must(write_file("index.json", "{}"));
    CodeIndex damaged(".");
    EXPECT_THAT(run(damaged.search("socket", 5)).error(), HasSubstr("is damaged"));
    EXPECT_THAT(run(damaged.index("project")).error(), HasSubstr("is damaged"));
    EXPECT_EQ(must(read_file("index.json")), "{}");
}

}  // namespace
}  // namespace orva
