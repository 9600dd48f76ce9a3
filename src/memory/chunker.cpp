#include "memory/chunker.h"

#include <algorithm>

#include "support/regex.h"
#include "support/text.h"

namespace orva {
namespace {

using Lines = std::span<const std::string_view>;

/// How many of the first lines fit into `maximum` bytes when joined; at least one.
std::size_t lines_that_fit(Lines lines, std::size_t maximum) {
    std::size_t length = lines.front().size();
    for (std::size_t count = 1; count < lines.size(); ++count) {
        length += 1 + lines[count].size();
        if (length > maximum) return count;
    }
    return lines.size();
}

bool is_structural(std::string_view line) {
    static constexpr std::string_view openings[] = {
        "fn ",      "pub fn", "async fn",  "pub async fn", "unsafe fn", "struct ", "pub struct", "enum ",
        "pub enum", "trait ", "pub trait", "impl ",        "pub impl",  "use ",    "mod ",       "pub mod",
        "let ",     "mut ",   "return ",   "match ",       "loop ",     "while ",  "for ",       "if ",
        "else ",    "#[",     "//",        "/*",           "-> ",       "=> ",     "::"};
    const std::string_view text = trim(line);
    return contains(text, '{') || contains(text, '}') ||
           std::ranges::any_of(openings, [&](std::string_view opening) { return text.starts_with(opening); });
}

bool looks_like_code(Lines lines) {
    const auto with_text =
        std::ranges::count_if(lines, [](std::string_view line) { return !is_blank(line); });
    return std::ranges::count_if(lines, is_structural) > with_text / 10;
}

bool opens_definition(std::string_view line) {
    static const Regex definition(R"(^\s*(pub\s+)?(async\s+)?(unsafe\s+)?(extern\s+(C\s+)?)?)"
                                  R"((fn|struct|enum|trait|impl|mod|type|static|const)\b)");
    return definition.is_match(line);
}

std::vector<Chunk> chunk_blocks(Lines lines) {
    const bool is_code = looks_like_code(lines);
    std::vector<Chunk> chunks;
    std::size_t start = 0;
    const auto close_block = [&](std::size_t end) {
        chunk_lines(chunks, {start, lines.subspan(start, end - start)}, is_code ? "code" : "text");
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (is_code ? !opens_definition(lines[index]) : !is_blank(lines[index])) continue;
        close_block(index);
        start = is_code ? index : index + 1;
    }
    close_block(lines.size());
    return chunks;
}

}  // namespace

void chunk_lines(std::vector<Chunk>& chunks, LineBlock block, std::string_view label, ChunkLimits limits) {
    while (!block.lines.empty()) {
        const std::size_t count = lines_that_fit(block.lines, limits.maximum);
        const std::size_t start_line = block.first_index + 1;
        const std::size_t end_line = block.first_index + count;
        std::string content = join(block.lines.first(count), "\n");
        if (content.size() >= limits.minimum && !is_blank(content)) {
            chunks.push_back({.id = fmt::format("{}-{}-{}", label, start_line, end_line),
                              .content = std::move(content),
                              .start_line = start_line,
                              .end_line = end_line});
        }
        block = {block.first_index + count, block.lines.subspan(count)};
    }
}

std::vector<Chunk> chunk_file(std::string_view path, std::string_view text) {
    const std::string id_prefix = replace_all(replace_all(path, "/", "_"), ".", "_");
    std::vector<Chunk> chunks = chunk_blocks(lines(text));
    for (Chunk& chunk : chunks) {
        chunk.id = fmt::format("{}-{}", id_prefix, chunk.id);
        chunk.file_path = path;
    }
    return chunks;
}

}  // namespace orva
