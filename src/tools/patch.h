#pragma once

// The patch format of `apply_patch`. Nothing here does I/O.
//
//     *** Begin Patch
//     *** Add File: notes.txt
//     +first line
//     *** Update File: old.txt
//     *** Move to: new.txt
//     @@
//      context
//     -removed
//     +added
//     *** Delete File: draft.txt
//     *** End Patch

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.h"

namespace orva {

struct PatchHunk {
    enum class Role { Context, Removed, Added };

    struct Line {
        Role role;
        std::string text;
    };

    std::vector<Line> lines;

    /// The texts of the lines with that role, joined by "\n".
    std::string text_of(Role role) const;
};

namespace patch {

struct Add {
    std::string path;
    std::vector<std::string> lines;
};

struct Update {
    std::string path;
    std::optional<std::string> move_to;
    std::vector<PatchHunk> hunks;
};

struct Delete {
    std::string path;
};

}  // namespace patch

using PatchOperation = std::variant<patch::Add, patch::Update, patch::Delete>;

/// The operations in the order of the text. Lines that mean nothing are ignored.
Result<std::vector<PatchOperation>> parse_patch(std::string_view text);

/// Changes the first place of `text` that the hunk fits; false, and no change, when there is none.
///
/// A hunk with context is first looked for as whole lines. Failing that, its removed lines are looked for
/// alone, also as whole lines: the "\n" between them must be in the text, while the last may end in
/// "\r\n". A hunk that only adds lines goes where its context is, or at the end when it has none.
bool apply_hunk(const PatchHunk& hunk, std::string& text);

}  // namespace orva
