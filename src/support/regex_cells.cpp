/*
 * Builds the text of cells together with a table that pairs each cell's start with its
 * character's, so offsets convert both ways by binary search. `cell_pattern` must mirror the
 * layout that the constructor writes. The table's last entry lets the end of a match be converted
 * like its start.
 */
#include "support/regex_cells.h"

#include <algorithm>

#include <fmt/format.h>

#include "support/utf8.h"

namespace orva::detail {
namespace {

/// A noncharacter, which Unicode sets aside for such internal use.
constexpr std::string_view mark = "\uFDD0";

char wall_for(char32_t code_point) {
    if (code_point == '\n') return '\n';
    return is_word_char(code_point) ? 'w' : ' ';
}

}  // namespace

CellText::CellText(std::string_view original) {
    for (std::size_t offset = 0; offset < original.size();) {
        const DecodedChar next = decode_char(original.substr(offset));
        const std::string_view character = original.substr(offset, next.size);
        const char wall = wall_for(next.code_point);
        // Both offsets ascend, so the table can be searched by either. The mark takes three bytes:
        // "aé" yields {0, 0}, {6, 1} and, for the end, {13, 3}.
        starts_.push_back({text_.size(), offset});
        text_ += wall;
        text_ += mark;
        text_ += character == mark ? "\uFFFD" : character;
        text_ += wall;
        offset += next.size;
    }
    starts_.push_back({text_.size(), original.size()});
}

std::string CellText::cell_pattern(std::string_view atom) {
    // The group lets a repetition apply to whole cells; as it captures nothing, the pattern's own
    // groups keep their numbers.
    return fmt::format("(?:\\C{}{}\\C)", mark, atom);
}

std::size_t CellText::next_cell_start(std::size_t offset) const {
    return std::ranges::lower_bound(starts_, offset, {}, &Start::cell)->cell;
}

std::size_t CellText::to_original(std::size_t cell_start) const {
    return std::ranges::lower_bound(starts_, cell_start, {}, &Start::cell)->original;
}

std::size_t CellText::from_original(std::size_t offset) const {
    return std::ranges::lower_bound(starts_, offset, {}, &Start::original)->cell;
}

}  // namespace orva::detail
