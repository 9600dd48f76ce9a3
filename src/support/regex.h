#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace orva {

/// One match. Its views point into the searched text.
struct RegexMatch {
    std::size_t offset = 0;

    /// The whole match, then each capture group; a group that took no part is absent.
    std::vector<std::optional<std::string_view>> groups;

    std::string_view text() const { return group(0); }
    std::size_t end() const { return offset + text().size(); }

    /// Empty for a group that took no part.
    std::string_view group(std::size_t index) const { return groups.at(index).value_or(std::string_view()); }
};

/// A regular expression that is matched in linear time, so without look-around and back-references.
/// `\w`, `\d`, `\s`, `\b` and `(?i)` follow Unicode. Immutable: cheap to copy, and safe to share between
/// threads. Compiling can take milliseconds, so keep a fixed pattern in a `static const Regex`.
class Regex {
public:
    /// For a pattern from outside.
    static Result<Regex> compile(std::string_view pattern);

    /// For a pattern written in the code; one that does not compile is a bug, and throws.
    explicit Regex(std::string_view pattern);

    /// A pattern that matches exactly `text`.
    static std::string escape(std::string_view text);

    /// Whether there is a match anywhere in `text`.
    bool is_match(std::string_view text) const;

    std::optional<RegexMatch> find(std::string_view text) const;

    /// The matches from left to right, none overlapping another.
    std::vector<RegexMatch> find_all(std::string_view text) const;

    /// `replacement` is taken literally.
    std::string replace_all(std::string_view text, std::string_view replacement) const;

    /// Gets a line's number (from 1) and its text without the line break; returns whether to go on.
    using LineVisitor = std::function<bool(std::size_t number, std::string_view line)>;

    /// Visits each of the `lines` of `text` for which `is_match` holds, far faster than trying them all.
    void for_each_matching_line(std::string_view text, const LineVisitor& visit) const;

private:
    struct Program;

    explicit Regex(std::shared_ptr<const Program> program) : program_(std::move(program)) {}

    std::shared_ptr<const Program> program_;
};

}  // namespace orva
