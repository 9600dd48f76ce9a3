#pragma once

// Skills and the markdown files that hold them. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "learning/front_matter.h"
#include "platform/path.h"

namespace orva {

/// How much of a skill's description a list of skills shows, in characters.
inline constexpr std::size_t skill_summary_chars = 200;

/// A reusable recipe, learned or installed.
struct Skill {
    std::string name;
    std::string description;
    std::string pattern;
    std::vector<std::string> tools;  ///< Read back from the body's last "## Tools Used".
    /// The markdown below the front matter, line breaks at its ends aside; its writers do not take it.
    std::string body;
    std::string source;
    std::uint64_t created = 0;
    float confidence = 0;
};

/// `name` on one line: each line break, of any kind, is a blank. A skill's name is shown on a line of its own
/// wherever it is shown, and a name that ran over lines would write lines of its own choosing there.
[[nodiscard]] std::string one_line_name(std::string_view name);

/// The skill's name that `front_matter` gives, on one line.
[[nodiscard]] std::optional<std::string> skill_name_of(const FrontMatter& front_matter);

/// The text of a skill's file as every reader of skills takes it: bytes that are not UTF-8 replaced, and
/// the same text without a leading byte-order mark and with "\n" for each "\r\n", as Windows editors save it.
[[nodiscard]] std::string skill_text(std::string_view bytes);

/// The skill that the keys of `text`, a `skill_text`, describe, as `read_skill_keys` reads them. Nothing
/// without a name, a description, a pattern and a source, nor for a text without "---\n".
[[nodiscard]] std::optional<Skill> parse_skill(std::string_view text);

/// The plain files directly in `folder`, and links to them, in the order of their names. A folder, a pipe or
/// a device is none, whatever its name. Blocks.
[[nodiscard]] std::vector<Path> plain_files_in(const Path& folder);

/// Those of `plain_files_in` whose names end in ".md", exactly: the files that skills are read from. Blocks.
[[nodiscard]] std::vector<Path> skill_files(const Path& folder);

/// The skills of `skill_files`. What cannot be read is left out. Blocks.
[[nodiscard]] std::vector<Skill> parse_skill_markdown(const Path& folder);

}  // namespace orva
