/*
 * Checks the text helpers on the inputs where bytes, characters and lines disagree: broken UTF-8,
 * cuts within a character, mixed line ends and numbers with stray signs or spaces. The cases are
 * independent tables and single calls, with expected values written out by hand.
 */
#include "support/text.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>

namespace orva {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(Utf8, ReplacesEachInvalidSequenceOnce) {
    // A cut-off but possible start is replaced once: E2 82 before "z" gives one mark. Bytes that
    // cannot begin or continue a character are replaced one by one, so a surrogate (ED A0 80)
    // gives three marks and a value above U+10FFFF gives four.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"añ€😀", "añ€😀"},      {"a\xE2\x82z", "a?z"}, {"\xC0\xAF", "??"},           {"\xE0\x80\xAF", "???"},
        {"\xED\xA0\x80", "???"}, {"\xF0\x9F\x98", "?"}, {"\xF4\x90\x80\x80", "????"}, {"\x80\xFF", "??"},
    };
    // Puts the sequence in the middle of a longer text, where a decoder that works in blocks might
    // treat it differently.
    const std::string padding(40, '.');
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(decode_lossy(padding + std::string(bytes) + padding),
                  padding + replace_all(text, "?", "\uFFFD") + padding);
        // The bytes are valid exactly when decoding leaves them unchanged.
        EXPECT_EQ(is_valid_utf8(bytes), bytes == text);
    }
}

TEST(Utf8, FindsOnlyTailsThatCanBeCompleted) {
    // ED A0 counts 0 although it looks unfinished: it could only become a surrogate, which UTF-8
    // does not allow.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", 0},     {"añ", 0},       {"😀", 0},   {"a\xC3", 1}, {"\xE2\x82", 2}, {"a\xF0\x9F\x98", 3},
        {"\xFF", 0}, {"\xED\xA0", 0}, {"\x80", 0},
    };
    for (const auto& [bytes, size] : cases) EXPECT_EQ(incomplete_tail_size(bytes), size) << bytes;
}

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\u00A0\t a b\u0085\u3000\r\n"), "a b");
    // U+200B has no width but is not white space in Unicode, so it stays.
    EXPECT_EQ(trim("\u200Bà"), "\u200Bà");
    // A lone A0 byte is invalid UTF-8, not the no-break space, which is C2 A0.
    EXPECT_EQ(trim(" \xA0"), "\xA0");
    EXPECT_EQ(trim_end("a \xA0"), "a \xA0");
    EXPECT_EQ(trim("//a/b/", "/"), "a/b");
    EXPECT_EQ(trim("//", "/"), "");
}

TEST(Text, MapsCase) {
    // The last Σ of a word becomes ς, not σ, and İ becomes two characters.
    EXPECT_EQ(to_lower("AÑO É \xFF ΣΟΦΟΣ İ"), "año é \xFF σοφος i\u0307");
    EXPECT_EQ(to_upper("año ß"), "AÑO SS");
    EXPECT_EQ(to_ascii_lower("AÑO[Z"), "aÑo[z");
    EXPECT_TRUE(equals_ignoring_ascii_case("Bearer", "bEARER"));
    EXPECT_FALSE(equals_ignoring_ascii_case("Ñ", "ñ"));
}

TEST(Text, CutsBetweenCharacters) {
    // The sign € takes three bytes: a limit of 3 would cut it after two, so only "a" is left,
    // while 4 holds both.
    EXPECT_EQ(first_bytes("a€b", 3), "a");
    EXPECT_EQ(first_bytes("a€b", 4), "a€");
    EXPECT_EQ(last_bytes("a€b", 3), "b");
    EXPECT_EQ(last_bytes("a€b", 99), "a€b");
    EXPECT_EQ(first_chars("ñ€b", 2), "ñ€");
    EXPECT_EQ(first_chars("ñ", 99), "ñ");
    EXPECT_EQ(last_chars("añ€", 2), "ñ€");
    EXPECT_EQ(count_chars("añ€😀"), 4);
}

TEST(Text, SplitsAndJoins) {
    // A lone "\r" ends no line, and a final "\n" starts no empty one.
    EXPECT_THAT(lines("a\r\n\nb\r"), ElementsAre("a", "", "b\r"));
    EXPECT_THAT(lines("a\n"), ElementsAre("a"));
    EXPECT_THAT(lines(""), IsEmpty());
    EXPECT_THAT(split(",a,", ','), ElementsAre("", "a", ""));
    EXPECT_THAT(split_whitespace(" a\u00A0ñ \n"), ElementsAre("a", "ñ"));
    // The search goes on after the replaced part and does not look at the result again, which
    // would shrink this to "ab".
    EXPECT_EQ(replace_all("aaab", "aa", "a"), "aab");
    EXPECT_EQ(replace_all("aba", "a", "aa"), "aabaa");
    EXPECT_EQ(replace_all("ab", "", "-"), "ab");
    EXPECT_EQ(count_occurrences("aaaaa", "aa"), 2);
}

TEST(Text, ParsesNumbersStrictly) {
    EXPECT_EQ(parse_integer<std::uint16_t>("+65535"), 65535);
    for (const auto* text : {"", "+", "65536", "-1", " 1", "1 ", "1.0", "0x1"}) {
        EXPECT_EQ(parse_integer<std::uint16_t>(text), std::nullopt) << text;
    }
    EXPECT_EQ(parse_integer<int>("+-1"), std::nullopt);
    EXPECT_EQ(parse_float("-1.5e2"), -150.0);
    // Words for infinity and not-a-number are refused here, as is a value too large for a double;
    // parse_any_float takes the words but not the overflow.
    for (const auto* text : {"", "1,5", "nan", "inf", "1e999"})
        EXPECT_EQ(parse_float(text), std::nullopt) << text;
}

TEST(Text, ParsesAnyFloatWithTheWordsForInfinityAndNotANumber) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"0.75", 0.75},        {"+0.75", 0.75},       {"-1.5e2", -150.0},     {"inf", infinity},
        {"+inf", infinity},    {"-inf", -infinity},   {"INFINITY", infinity}, {"1e999", std::nullopt},
        {"+-1", std::nullopt}, {"", std::nullopt},    {"+", std::nullopt},    {" 1", std::nullopt},
        {"1 ", std::nullopt},  {"1,5", std::nullopt}, {"0x1", std::nullopt},  {"infinite", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_any_float(text), value) << text;
    for (const auto* text : {"nan", "+nan", "-NaN", "nan(1)"}) {
        const auto value = parse_any_float(text);
        // Not-a-number is unequal even to itself, so these cases cannot be in the table above.
        EXPECT_TRUE(value && std::isnan(*value)) << text;
    }
    EXPECT_EQ(parse_any_float("+-nan"), std::nullopt);
}

}  // namespace
}  // namespace orva
