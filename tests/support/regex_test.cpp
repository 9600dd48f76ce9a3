/*
 * Pins down the regex dialect, with Unicode classes and boundaries over UTF-8 text, and the
 * searches built on it. Tables of patterns come first, then captures, replacement, escaping,
 * refused patterns and the search by lines. The last test generates patterns and texts and
 * compares the quick routes with slower, simpler ones, so it guards combinations that the tables
 * do not list.
 */
#include "support/regex.h"

#include <random>

#include <gmock/gmock.h>

#include "support/text.h"

namespace orva {
namespace {

using testing::HasSubstr;

// Joins the matches in order, each in angle brackets, so that one string shows both where they end
// and how many there are: "12 ٣٤" with \d+ gives "<12><٣٤>".
std::string bracket_matches(std::string_view pattern, std::string_view text) {
    std::string shown;
    for (const RegexMatch& match : Regex(pattern).find_all(text)) shown += fmt::format("<{}>", match.text());
    return shown;
}

TEST(Regex, ClassesAndBoundariesFollowUnicode) {
    // Several cases hinge on ñ or é being a word character: in "año a ña ¿a?" the pattern \ba\b
    // may match the lone "a" and the one after "¿", but not the letters beside ñ. The last case
    // has invalid bytes around "b", which count as boundaries.
    const struct {
        std::string_view pattern, text, matches;
    } cases[] = {
        {R"(\w+)", "el año, ¿qué_tal?", "<el><año><qué_tal>"},
        {R"(\W+)", "año¿ qué", "<¿ >"},
        {R"([^\W\d]+)", "añ0é", "<añ><é>"},
        {R"([\w-.]+)", "ñ-é.a+b", "<ñ-é.a><b>"},
        {R"([+-\d]+)", "+1-2,3", "<+1-2><3>"},
        {R"(\d+)", "12 ٣٤", "<12><٣٤>"},
        {R"(\S+)", "a\u00A0b\u2003c", "<a><b><c>"},
        {R"([\s\S]+)", "a\nñ", "<a\nñ>"},
        {R"(\ba\b)", "año a ña ¿a?", "<a><a>"},
        {R"(\bárbol\b)", "subárbol «árbol» árboles", "<árbol>"},
        {R"(\Bñ\B)", "ñu año", "<ñ>"},
        {R"((?i)\bÑu\b)", "ñU ñuá", "<ñU>"},
        {R"((?m)^\bé.*$)", "éa\naé\néb", "<éa><éb>"},
        {R"(\b\u00e1\x{e9}\pL{2}\Q.*\E[]x]{a})", "áéíó.*]{a}", "<áéíó.*]{a}>"},
        {R"(\b[[:digit:]]\101)", "é 1A", "<1A>"},
        {R"(\bb\b)",
         "\xFF"
         "b\xC3",
         "<b>"},
    };
    for (const auto& [pattern, text, matches] : cases) {
        EXPECT_EQ(bracket_matches(pattern, text), matches) << pattern;
    }
}

TEST(Regex, CapturesPointIntoTheText) {
    const auto match = Regex(R"(\b(pub\s+)?fn\s+(?<name>\w+?)\b)").find("éfn no; fn año()");
    ASSERT_TRUE(match);
    // Offsets count bytes: é takes two and "fn no; " seven, which makes 9. The first "fn" is
    // passed over because é before it leaves no word boundary.
    EXPECT_EQ(match->offset, 9);
    // A group that took no part in the match is nullopt, not an empty text.
    EXPECT_EQ(match->groups[1], std::nullopt);
    EXPECT_EQ(match->group(2), "año");
}

TEST(Regex, ReplacesLiterallyAndNeverInsideACharacter) {
    // The replacement goes in as it stands: neither \1 nor $0 refers to a group.
    EXPECT_EQ(Regex("(?is)<b>.*?</b>").replace_all("a<B>\n</b>c<b></b>", "\\1$0"), "a\\1$0c\\1$0");
    // The x is one match, and no empty match is added straight after it; otherwise two dashes
    // would stand between ñ and é. No dash falls between the two bytes of a letter.
    EXPECT_EQ(Regex("x*").replace_all("ñxé", "-"), "-ñ-é-");
    EXPECT_EQ(Regex("\\b").replace_all("¿año é", "|"), "¿|año| |é|");
    EXPECT_EQ(Regex("").replace_all({}, "-"), "-");
}

TEST(Regex, EscapedTextMatchesOnlyItself) {
    const std::string text = R"(a.b*(ñ)[c]{2}|^$\d-+?)";
    EXPECT_TRUE(Regex("^" + Regex::escape(text) + "$").is_match(text));
    EXPECT_FALSE(Regex(Regex::escape("a.b")).is_match("axb"));
}

TEST(Regex, RefusesBadPatternsInTheirOwnWords) {
    // Lookaround, back references and \C are refused along with malformed patterns and invalid
    // UTF-8.
    for (const auto* pattern :
         {"(a", "a)", "[a", "a\\", "(?=a)", "(?<!a)b", "(a)\\1", "*a", "\\C", "\xFF", "\\p{"}) {
        EXPECT_FALSE(Regex::compile(pattern)) << pattern;
    }
    EXPECT_THAT(Regex::compile("(\\w+").error(), HasSubstr("(\\w+"));
    EXPECT_THROW(Regex("("), std::invalid_argument);
}

TEST(Regex, LineSearchStopsWhenTold) {
    std::vector<std::string> seen;
    Regex("fin$").for_each_matching_line("fin.\r\n\nel fin\r\nfin",
                                         [&](std::size_t number, std::string_view line) {
                                             seen.push_back(fmt::format("{}:{}", number, line));
                                             return false;
                                         });
    EXPECT_THAT(seen, testing::ElementsAre("3:el fin"));
}

std::string random_sequence(std::mt19937& random, const std::vector<std::string_view>& pieces, int count) {
    std::string text;
    while (count-- > 0) text += pieces[random() % pieces.size()];
    return text;
}

/// Both shortcuts are held against the plain way: a line at a time, and "ñ" and "¿" as "n" and "!".
TEST(Regex, ShortcutsAgreeWithPlainMatching) {
    // The boundary \b is listed twice to be drawn twice as often.
    const std::vector<std::string_view> pattern_pieces = {"a",    "ab",  "aba",   "ñ",   "¿",    " ",  ".",
                                                          "[^a]", "\\b", "\\b",   "\\B", "^",    "$",  "*",
                                                          "?",    "|",   "(a|ñ)", "{2}", "(?m)", "\\n"};
    const std::vector<std::string_view> text_pieces = {"a", "b", "aba", "ñ", "¿", " ", "\n", "\r\n"};
    // The letter ñ maps to a letter and the sign ¿ to a sign, so word boundaries fall in the same
    // places and both runs must agree.
    const auto in_ascii = [](std::string_view text) {
        return replace_all(replace_all(text, "ñ", "n"), "¿", "!");
    };

    // The fixed seed repeats the same rounds in each run, so a failure can be reproduced.
    std::mt19937 random(1);
    for (int round = 0; round < 1500; ++round) {
        const std::string pattern = random_sequence(random, pattern_pieces, 1 + round % 5);
        const std::string text = random_sequence(random, text_pieces, round % 70);
        const auto regex = Regex::compile(pattern);
        // Pieces drawn at random may not form a pattern, such as a leading "*"; those rounds are
        // passed over.
        if (!regex) continue;
        SCOPED_TRACE(pattern + " in " + text);
        ASSERT_EQ(in_ascii(regex->replace_all(text, "#")),
                  Regex(in_ascii(pattern)).replace_all(in_ascii(text), "#"));

        std::vector<std::pair<std::size_t, std::string_view>> expected, found;
        for (std::size_t number = 1; const std::string_view line : lines(text)) {
            if (regex->is_match(line)) expected.emplace_back(number, line);
            // Counts unmatched lines as well, since the search reports a line's place in the whole
            // text.
            ++number;
        }
        regex->for_each_matching_line(text, [&](std::size_t number, std::string_view line) {
            found.emplace_back(number, line);
            return true;
        });
        ASSERT_EQ(found, expected);
    }
}

}  // namespace
}  // namespace orva
