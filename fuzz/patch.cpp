/*
 * Applies the hunks of every update in turn to one text, and checks that a refused hunk leaves it
 * unchanged and that the end result is valid UTF-8. A patch that does not parse supplies no hunks.
 */
#include "tools/patch.h"

#include "fuzz/target.h"

namespace orva {

void fuzz(std::string_view bytes) {
    auto [patch, file] = two_texts(bytes);
    for (const auto& operation : parse_patch(patch).value_or(std::vector<PatchOperation>())) {
        const auto* update = std::get_if<patch::Update>(&operation);
        if (!update) continue;
        for (const PatchHunk& hunk : update->hunks) {
            const std::string before = file;
            require(apply_hunk(hunk, file) || file == before);
        }
    }
    require(is_valid_utf8(file));
}

}  // namespace orva
