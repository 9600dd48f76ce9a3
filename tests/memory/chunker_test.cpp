/*
 * Pins where text is cut into chunks and which pieces are dropped. Lines go in through chunk_lines
 * or, with a file name, through chunk_file. ids() boils the chunks down to one string, as an id
 * already tells the source, the kind of text and the first and last line.
 */
#include "memory/chunker.h"

#include <gmock/gmock.h>

#include "support/text.h"

namespace orva {
namespace {

std::string ids(const std::vector<Chunk>& chunks) {
    std::vector<std::string> found;
    for (const Chunk& chunk : chunks) found.push_back(chunk.id);
    return join(found, " ");
}

TEST(Chunker, PacksWholeLinesWithinTheLimits) {
    const auto text = [](std::size_t size) { return std::string(size, 'x'); };
    // Joined by a newline, 250 + 249 characters make 500 and share a chunk, while 250 + 250 make
    // 501 and are split. A line of 800 stays whole in a chunk of its own; 19 characters or mere
    // blanks are dropped, 20 are kept.
    const std::pair<std::vector<std::string>, std::string_view> cases[] = {
        {{}, ""},
        {std::vector(60, text(10)), "code-1-45 code-46-60"},
        {{text(250), text(249)}, "code-1-2"},
        {{text(250), text(250)}, "code-1-1 code-2-2"},
        {{text(19), text(800), text(20)}, "code-2-2 code-3-3"},
        {{std::string(30, ' '), "\t"}, ""},
    };
    for (const auto& [texts, expected] : cases) {
        const std::vector<std::string_view> block(texts.begin(), texts.end());
        std::vector<Chunk> chunks;
        chunk_lines(chunks, {.lines = block}, "code");
        EXPECT_EQ(ids(chunks), expected);
    }
}

TEST(Chunker, CutsCodeAtDefinitions) {
    const auto chunks = chunk_file("src/a.c", "// What this file is all about\n"
                                              "static int first(void) {\r\n\r\n    constant();\r\n}\n"
                                              "  struct second { int member; };\n");
    ASSERT_EQ(ids(chunks), "src_a_c-code-1-1 src_a_c-code-2-5 src_a_c-code-6-6");
    // Carriage returns are gone from the content, yet the line numbers are those of the file.
    EXPECT_EQ(chunks[1], (Chunk{.id = "src_a_c-code-2-5",
                                .content = "static int first(void) {\n\n    constant();\n}",
                                .file_path = "src/a.c",
                                .start_line = 2,
                                .end_line = 5}));
}

TEST(Chunker, CutsProseAtBlankLines) {
    EXPECT_EQ(
        ids(chunk_file("a", "\nA first paragraph,\non two lines.\n \n\nShort.\n\nAnd the last paragraph.")),
        "a-text-2-3 a-text-8-8");
}

}  // namespace
}  // namespace orva
