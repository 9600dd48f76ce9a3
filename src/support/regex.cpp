#include "support/regex.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <re2/re2.h>

#include "support/regex_cells.h"
#include "support/regex_syntax.h"
#include "support/text.h"

namespace orva {
namespace {

using detail::CellText;
using detail::RegexToken;
using Kind = RegexToken::Kind;
using Engine = std::unique_ptr<const RE2>;

constexpr std::size_t nowhere = std::string_view::npos;

/// Unicode classes are large. This is a ceiling: the automaton grows only as the searched text demands.
constexpr std::int64_t max_engine_memory = std::int64_t{64} * 1024 * 1024;

/// A shorter literal occurs in too many lines to be worth looking for.
constexpr std::size_t min_literal_size = 3;

enum class Form {
    Exact,  ///< The pattern as it is.
    Cells,  ///< For a `CellText`.
    Loose,  ///< Without assertions, and within one line: finds at least the lines that match.
};

Result<Engine> compile_engine(const std::string& pattern, Form form) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(max_engine_memory);
    options.set_never_nl(form == Form::Loose);
    auto engine = std::make_unique<const RE2>(pattern, options);
    if (!engine->ok()) return fail(engine->error());
    return engine;
}

Result<Engine> compile_form(const std::vector<RegexToken>& tokens, Form form) {
    std::string pattern;
    for (const RegexToken& token : tokens) {
        if (form == Form::Cells && token.kind == Kind::Atom) {
            pattern += CellText::cell_pattern(token.text);
        } else if (form == Form::Loose && (token.kind == Kind::Anchor || token.kind == Kind::WordBoundary)) {
            pattern += "(?:)";
        } else {
            pattern += token.text;
        }
    }
    return compile_engine(pattern, form);
}

/// Tests the first and the last byte of `literal` at many offsets at once.
std::size_t find_literal(std::string_view text, std::string_view literal) {
    using Block = char __attribute__((vector_size(32)));
    const std::size_t window = sizeof(Block) + literal.size() - 1;
    std::size_t offset = 0;
    for (; offset + window <= text.size(); offset += sizeof(Block)) {
        Block firsts;
        Block lasts;
        std::memcpy(&firsts, text.data() + offset, sizeof firsts);
        std::memcpy(&lasts, text.data() + offset + literal.size() - 1, sizeof lasts);
        if (!__builtin_reduce_or((firsts == literal.front()) & (lasts == literal.back()))) continue;
        if (const auto found = text.substr(offset, window).find(literal); found != nowhere)
            return offset + found;
    }
    return text.find(literal, offset);
}

/// Finds the matches in one text, one after another.
class Search {
public:
    /// With `cells`, `engine` must be of the form for them.
    Search(const RE2& engine, std::string_view text, std::optional<CellText> cells)
        // RE2 reports a group that took no part as a null pointer, so the text must not be one.
        : engine_(engine), text_(text.data() ? text : ""), cells_(std::move(cells)) {}

    std::optional<RegexMatch> next() {
        while (from_ <= text_.size() && find_groups()) {
            RegexMatch match;
            for (const re2::StringPiece& group : groups_) match.groups.push_back(in_text(group));
            match.offset = static_cast<std::size_t>(match.text().data() - text_.data());
            from_ = match.end();
            if (match.text().empty()) {
                from_ += from_ < text_.size() ? decode_char(text_.substr(from_)).size : 1;
                if (match.offset == previous_end_) continue;
            }
            previous_end_ = match.end();
            return match;
        }
        return std::nullopt;
    }

private:
    std::string_view subject() const { return cells_ ? cells_->text() : text_; }

    std::size_t offset_of(const char* place) const {
        return static_cast<std::size_t>(place - subject().data());
    }

    /// Passes over the empty matches that lie inside a cell or a character.
    bool find_groups() {
        std::size_t from = cells_ ? cells_->from_original(from_) : from_;
        while (engine_.Match(subject(), from, subject().size(), RE2::UNANCHORED, groups_.data(),
                             static_cast<int>(groups_.size()))) {
            const std::size_t start = offset_of(groups_[0].data());
            from = cells_ ? cells_->next_cell_start(start) : start + !is_char_boundary(text_, start);
            if (from == start) return true;
        }
        return false;
    }

    std::optional<std::string_view> in_text(re2::StringPiece group) const {
        if (!group.data()) return std::nullopt;
        if (!cells_) return std::string_view(group.data(), group.size());
        const std::size_t start = cells_->to_original(offset_of(group.data()));
        return text_.substr(start, cells_->to_original(offset_of(group.data() + group.size())) - start);
    }

    const RE2& engine_;
    std::string_view text_;
    std::optional<CellText> cells_;
    std::vector<re2::StringPiece> groups_ =
        std::vector<re2::StringPiece>(static_cast<std::size_t>(engine_.NumberOfCapturingGroups()) + 1);
    std::size_t from_ = 0;
    std::size_t previous_end_ = nowhere;
};

}  // namespace

struct Regex::Program {
    Engine exact;
    Engine for_cells;     // Only for a pattern with `\b` or `\B`.
    Engine loose;         // Only when there is no `literal`.
    std::string literal;  // Occurs in every match.

    static Result<Program> compile(std::string_view pattern) {
        const auto tokens = TRY(detail::tokenize_regex(pattern));
        Program program;
        program.exact = TRY(compile_form(tokens, Form::Exact));
        if (std::ranges::count(tokens, Kind::WordBoundary, &RegexToken::kind) > 0) {
            program.for_cells = TRY(compile_form(tokens, Form::Cells));
        }
        program.literal = detail::required_literal(tokens);
        if (program.literal.size() < min_literal_size) program.loose = TRY(compile_form(tokens, Form::Loose));
        return program;
    }

    bool needs_cells(std::string_view text) const {
        return for_cells && !is_ascii(text) && contains(text, literal);
    }

    Search search(std::string_view text) const {
        if (needs_cells(text)) return {*for_cells, text, CellText(text)};
        return {*exact, text, std::nullopt};
    }

    /// An offset in or before the first line of `text` that matches.
    std::size_t find_candidate(std::string_view text) const {
        if (!loose) return find_literal(text, literal);
        re2::StringPiece found;
        if (!loose->Match(text, 0, text.size(), RE2::UNANCHORED, &found, 1)) return nowhere;
        return static_cast<std::size_t>(found.data() - text.data());
    }
};

Result<Regex> Regex::compile(std::string_view pattern) {
    auto program = Program::compile(pattern);
    if (program) return Regex(std::make_shared<const Program>(*std::move(program)));

    // RE2's errors quote the pattern, so prefer the one about the pattern as it was written.
    TRY(compile_engine(std::string(pattern), Form::Exact));
    return fail(program.error());
}

Regex::Regex(std::string_view pattern) {
    auto regex = compile(pattern);
    if (!regex) throw std::invalid_argument(fmt::format("pattern '{}': {}", pattern, regex.error()));
    *this = *std::move(regex);
}

std::string Regex::escape(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        if (contains("\\.+*?()|[]{}^$-", c)) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

bool Regex::is_match(std::string_view text) const {
    if (program_->needs_cells(text)) return find(text).has_value();
    return RE2::PartialMatch(text, *program_->exact);
}

std::optional<RegexMatch> Regex::find(std::string_view text) const {
    return program_->search(text).next();
}

std::vector<RegexMatch> Regex::find_all(std::string_view text) const {
    std::vector<RegexMatch> matches;
    Search search = program_->search(text);
    while (auto match = search.next()) matches.push_back(*std::move(match));
    return matches;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
    std::string replaced;
    std::size_t copied = 0;
    Search search = program_->search(text);
    while (const auto match = search.next()) {
        replaced += text.substr(copied, match->offset - copied);
        replaced += replacement;
        copied = match->end();
    }
    replaced += text.substr(copied);
    return replaced;
}

void Regex::for_each_matching_line(std::string_view text, const LineVisitor& visit) const {
    std::size_t number = 1;
    const char* counted = text.data();
    while (!text.empty()) {
        const std::size_t candidate = program_->find_candidate(text);
        if (candidate == nowhere) return;
        text.remove_prefix(text.substr(0, candidate).rfind('\n') + 1);
        const std::string_view line = take_line(text);
        if (!is_match(line)) continue;
        const char* const start = line.data();
        number += static_cast<std::size_t>(std::count(std::exchange(counted, start), start, '\n'));
        if (!visit(number, line)) return;
    }
}

}  // namespace orva
