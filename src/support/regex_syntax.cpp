/*
 * Cuts a pattern into tokens that RE2 can compile once they are joined again, and derives from
 * them a text that a search can look for first. `Tokenizer` eats the pattern from the front:
 * `read_token` chooses a reader by the first character, and the reader takes what belongs to it
 * and adds tokens. Malformed pieces are mostly passed on as they stand, so that RE2 reports them.
 * `required_literal` works from the tokens alone and gives up rather than name a text that a match
 * might lack.
 */
#include "support/regex_syntax.h"

#include <algorithm>
#include <optional>

#include "support/regex.h"
#include "support/text.h"

namespace orva::detail {
namespace {

using Kind = RegexToken::Kind;

constexpr char32_t last_code_point = 0x10FFFF;

/// What goes between the brackets of a class of the characters that have, or lack, a property.
template <bool (*property)(char32_t), bool wanted>
std::string_view ranges_where() {
    // Scanning every code point is slow, so it happens once for each property and wanted value, on
    // first use. The static string also keeps the returned views valid.
    static const std::string ranges = [] {
        std::string found;
        for (char32_t next = 0; next <= last_code_point; ++next) {
            if (property(next) != wanted) continue;
            const std::uint32_t first = next;
            while (next < last_code_point && property(next + 1) == wanted) ++next;
            // A run from A to Z becomes `\x{41}-\x{5A}`; a lone code point becomes a range with
            // equal ends.
            found += fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", first, std::uint32_t{next});
        }
        return found;
    }();
    return ranges;
}

// The ranges come without brackets so that they fit inside a larger class too: `\d` becomes
// `[\p{Nd}]`, and `[\d.]` becomes `[\p{Nd}.]`.
std::optional<std::string_view> shorthand_ranges(std::string_view escape) {
    if (escape == "\\w") return ranges_where<is_word_char, true>();
    if (escape == "\\W") return ranges_where<is_word_char, false>();
    if (escape == "\\s") return ranges_where<is_whitespace, true>();
    if (escape == "\\S") return ranges_where<is_whitespace, false>();
    if (escape == "\\d") return "\\p{Nd}";
    if (escape == "\\D") return "\\P{Nd}";
    return std::nullopt;
}

/// RE2 spells `\u00E1` and `\u{E1}` with an x.
std::string respell_escape(std::string_view escape) {
    const auto digits = strip_prefix(escape, "\\u");
    return digits ? fmt::format("\\x{{{}}}", trim(*digits, "{}")) : std::string(escape);
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view pattern) : rest_(pattern) {}

    Result<std::vector<RegexToken>> run() && {
        while (!rest_.empty()) {
            // "Any byte" would let a match split a character.
            if (rest_.starts_with("\\C")) return fail("invalid escape sequence: \\C");
            read_token();
        }
        return std::move(tokens_);
    }

private:
    void read_token() {
        switch (rest_[0]) {
        case '\\': return read_escape();
        case '[': return read_class();
        case '(': return read_group_start();
        case '{': return read_brace();
        case ')': return add(Kind::GroupEnd, take(1));
        case '|': return add(Kind::Alternation, take(1));
        case '.': return add(Kind::Atom, take(1));
        case '^':
        case '$': return add(Kind::Anchor, take(1));
        case '*':
        case '+':
        case '?': return add(Kind::Repetition, take(1));
        default: return add_literal(take(1));
        }
    }

    void read_escape() {
        const std::string_view escape = take_escape();
        if (const auto ranges = shorthand_ranges(escape))
            return add(Kind::Atom, fmt::format("[{}]", *ranges));
        if (escape == "\\b" || escape == "\\B") return add(Kind::WordBoundary, escape);
        if (escape == "\\A" || escape == "\\z") return add(Kind::Anchor, escape);
        if (escape == "\\Q") return read_quoted();
        // Escaped punctuation stands for itself, so `\.` can be part of a literal. An escaped
        // letter or digit, as in `\n`, may mean something else and stays an atom without a
        // literal.
        if (escape.size() == 2 && !is_alphanumeric(decode_char(escape.substr(1)).code_point)) {
            return add_literal(escape.substr(1));
        }
        add(Kind::Atom, respell_escape(escape));
    }

    void read_quoted() {
        while (!rest_.empty() && !rest_.starts_with("\\E")) add_literal(take(1));
        // Takes the `\E`, or nothing when the quotation runs to the end of the pattern.
        take(2);
    }

    void read_class() {
        std::string text(take(rest_.starts_with("[^") ? 2 : 1));
        // A bracket right after the opening is a member, not the end: `[]a]` is one class.
        if (rest_.starts_with(']')) text += take(1);
        while (!rest_.empty() && !rest_.starts_with(']')) text += take_class_item();
        // Without a closing bracket this adds nothing, and RE2 gets to refuse the unclosed class.
        add(Kind::Atom, text += take(1));
    }

    std::string take_class_item() {
        // Taken whole, since the bracket that ends `[:alpha:]` would otherwise end the class
        // around it.
        if (rest_.starts_with("[:") && contains(rest_, ":]")) return std::string(take_through("]"));
        // A shorthand cannot end a range, so the dash before it is a member. Unescaped, it could
        // form a range with what the shorthand expands to; `[+-\d]` becomes `[+\-\p{Nd}]`.
        if (rest_.starts_with('-') && shorthand_ranges(rest_.substr(1, 2))) return Regex::escape(take(1));
        if (!rest_.starts_with('\\')) return std::string(take(1));
        const std::string_view escape = take_escape();
        const auto ranges = shorthand_ranges(escape);
        return ranges ? std::string(*ranges) : respell_escape(escape);
    }

    void read_group_start() {
        if (!rest_.starts_with("(?")) return add(Kind::GroupStart, take(1));
        if (rest_.starts_with("(?P<") || rest_.starts_with("(?<")) {
            return add(Kind::GroupStart, replace_all(take_through(">"), "(?<", "(?P<"));
        }
        const std::string_view text = take_through(":)");
        // `(?i)` stops at the parenthesis and opens no group, while `(?i:` stops at the colon and
        // does. `required_literal` needs the difference to keep its depth right.
        add(text.ends_with(')') ? Kind::Flags : Kind::GroupStart, text);
    }

    /// A brace that opens no `{n}`, `{n,}` or `{n,m}` is an ordinary character.
    void read_brace() {
        // For `{2,3}` this is "2,3". In `{,3}` the leading comma rules out a count, so the brace
        // becomes a literal.
        const std::string_view inside = rest_.substr(1, rest_.find_first_not_of("0123456789,", 1) - 1);
        const bool is_count = !inside.empty() && inside[0] != ',' && count_occurrences(inside, ",") <= 1 &&
                              rest_.substr(1 + inside.size()).starts_with('}');
        is_count ? add(Kind::Repetition, take_through("}")) : add_literal(take(1));
    }

    std::string_view take_escape() {
        const char letter = rest_.size() > 1 ? rest_[1] : '\\';
        if (contains("pPxu", letter) && rest_.substr(2).starts_with('{')) return take_through("}");
        switch (letter) {
        case 'p':
        case 'P': return take(3);
        case 'x': return take(4);
        case 'u': return take(6);
        default:
            // Takes up to three octal digits, or else one character of any sort: `\123` is four
            // characters long, `\07a` gives `\07`, and `\w` gives two.
            return take(std::clamp<std::size_t>(rest_.substr(0, 4).find_first_not_of("01234567", 1), 2, 4));
        }
    }

    std::string_view take(std::size_t characters) {
        const std::string_view taken = first_chars(rest_, characters);
        rest_.remove_prefix(taken.size());
        return taken;
    }

    /// Up to and with the first of `closers`, or all that is left.
    std::string_view take_through(std::string_view closers) {
        // The closer's offset is in bytes but `take` counts characters, hence the conversion. With
        // no closer the count exceeds what is left, which `take` allows.
        return take(count_chars(rest_.substr(0, rest_.find_first_of(closers))) + 1);
    }

    void add(Kind kind, std::string_view text) { tokens_.push_back({kind, std::string(text), {}}); }

    void add_literal(std::string_view character) {
        // The escaped form goes to RE2, the bare character to `required_literal`: a dot is kept as
        // `\.` and as ".".
        tokens_.push_back({Kind::Atom, Regex::escape(character), std::string(character)});
    }

    std::string_view rest_;
    std::vector<RegexToken> tokens_;
};

bool mentions_case(const RegexToken& token) {
    // The colon tells `(?i:` from a named group such as `(?P<id>`, whose "i" is no flag.
    const bool sets_flags =
        token.kind == Kind::Flags || (token.kind == Kind::GroupStart && token.text.ends_with(':'));
    return sets_flags && contains(token.text, 'i');
}

}  // namespace

Result<std::vector<RegexToken>> tokenize_regex(std::string_view pattern) {
    return Tokenizer(pattern).run();
}

// Joins neighbouring literals outside groups into runs and keeps the longest. `foo(bar)?bazqux+`
// gives "foo", nothing for the group, and "bazqu", which wins.
std::string required_literal(const std::vector<RegexToken>& tokens) {
    std::string longest;
    std::string run;
    int depth = 0;
    for (const RegexToken& token : tokens) {
        // With case ignored, or with alternatives at the top level, a match need not contain any
        // one spelling. Alternatives inside a group do not matter, as groups contribute nothing.
        if (mentions_case(token) || (token.kind == Kind::Alternation && depth == 0)) return {};
        // Other flags match no text, so the run goes on across them: `ab(?s)cd` still requires
        // "abcd".
        if (token.kind == Kind::Flags) continue;
        if (token.kind == Kind::GroupStart) ++depth;
        if (token.kind == Kind::GroupEnd) --depth;
        if (depth == 0 && !token.literal.empty()) {
            run += token.literal;
            continue;
        }
        // The repeated character may occur zero times, so it leaves the run, with all its bytes if
        // it has several.
        if (token.kind == Kind::Repetition) run.resize(run.size() - last_chars(run, 1).size());
        if (run.size() > longest.size()) longest = run;
        run.clear();
    }
    // The last run has not been compared yet if the pattern ends in a literal. On a tie the
    // earlier run stays.
    return run.size() > longest.size() ? run : longest;
}

}  // namespace orva::detail
