#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orva::detail {

/// A text rewritten so that RE2's `\b`, which looks at one byte on either side, follows Unicode.
///
/// Each character becomes a cell: a wall, a mark, the character, a wall. The wall is one ASCII byte of the
/// character's own sort (word, line break or other), so assertions see between two cells what they should
/// see between the two characters. The mark occurs nowhere else, which keeps a match in step with the cells.
class CellText {
public:
    explicit CellText(std::string_view original);

    /// The pattern for a cell whose character matches `atom`.
    static std::string cell_pattern(std::string_view atom);

    std::string_view text() const { return text_; }

    /// Where the first cell at or after `offset` begins. Only an empty match can lie inside a cell.
    std::size_t next_cell_start(std::size_t offset) const;

    std::size_t to_original(std::size_t cell_start) const;
    std::size_t from_original(std::size_t offset) const;

private:
    struct Start {
        std::size_t cell;
        std::size_t original;
    };

    std::string text_;
    std::vector<Start> starts_;  // One for each cell, and one for the end.
};

}  // namespace orva::detail
