/*
 * Pins down the JSON reader, writer and accessors by exact text. Parse errors are compared word
 * for word with their line and column, so a change of wording fails here. Accessors are expected
 * to answer a missing member or a wrong type with an empty result.
 */
#include "support/json.h"

#include <cmath>

#include <gmock/gmock.h>

namespace orva {
namespace {

TEST(Json, ReadsAndWritesBack) {
    // Objects come back sorted by key, and the later of two equal keys wins. Integers stay exact
    // over the ranges of both 64-bit types; 18446744073709551616 is one too large and turns into a
    // double, as does "-0", which keeps its sign.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" {\"b\":1 ,\r\n\t\"a\":[ ],\"b\":{ } } ", R"({"a":[],"b":{}})"},
        {"[null,true,false,[[],1]]", "[null,true,false,[[],1]]"},
        {"[18446744073709551615,-9223372036854775808]", "[18446744073709551615,-9223372036854775808]"},
        {"[1.0,0.1,1e3,-0,1e-999,18446744073709551616]", "[1.0,0.1,1000.0,-0.0,0.0,1.8446744073709552e+19]"},
        {R"("\u00f1\ud83d\ude00\/\u0000\u001F\b\f\n\r\t\"\\")", R"("ñ😀/\u0000\u001f\b\f\n\r\t\"\\")"},
        {R"({"k\n":"a long run of plain text, with ñ, and then\tan escape"})",
         R"({"k\n":"a long run of plain text, with ñ, and then\tan escape"})"},
    };
    for (const auto& [text, written] : cases) EXPECT_EQ(to_text(parse_json(text).value()), written);
}

TEST(Json, NamesTheFaultAndItsPlace) {
    // The column counts characters from 1 within the line, up to the one at fault: in the third
    // case "x" is the seventh after the line break.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{\n \"a\": x}", "expected value at line 2 column 7"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"1e999", "number out of range at line 1 column 5"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(parse_json(text).error(), error);

    for (const auto* text :
         {"01", "-", "1.", ".5", "1e", "+1", "nul", "truex", "[,1]", "[[]1]", "{\"a\"}", "\"a", "\"\n\"",
          "\"\xC3\"", R"("\x")", R"("\ud800")", R"("\udc00\udc00")", R"("\u+123")", R"("\u12)"}) {
        EXPECT_FALSE(parse_json(text)) << text;
    }
}

TEST(Json, LimitsNesting) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // With the outer array each branch is 127 deep. The second one passes only if closing the
    // first gives its depth back.
    EXPECT_TRUE(parse_json("[" + nested(126) + "," + nested(126) + "]"));
    EXPECT_EQ(parse_json(nested(128)).error(), "recursion limit exceeded at line 1 column 128");
}

TEST(Json, WritesWhatJsonCannotHold) {
    // "\xE2\x82" is a three-byte character without its last byte, and the two together become one
    // U+FFFD.
    EXPECT_EQ(to_text(Json{{"k\xFF", NAN}, {"v", "a\xE2\x82"}}), "{\"k\uFFFD\":null,\"v\":\"a\uFFFD\"}");
}

TEST(Json, WritesPrettily) {
    EXPECT_EQ(to_pretty_text(*parse_json(R"({"a":[],"b":[1,{"c":{}}]})")),
              "{\n  \"a\": [],\n  \"b\": [\n    1,\n    {\n      \"c\": {}\n    }\n  ]\n}");
}

TEST(Json, AccessorsTakeAnyValueAndConvertNothing) {
    // "big" is 2^63, one more than a signed 64-bit integer holds.
    const Json value =
        *parse_json(R"({"s":"2","f":2.0,"n":-1,"big":9223372036854775808,"list":[{"t":true}]})");
    EXPECT_EQ(string_member(value, "s"), "2");
    EXPECT_EQ(i64_member(value, "n"), -1);
    EXPECT_EQ(number_member(value, "n"), -1.0);
    EXPECT_EQ(as_u64(Json(7)), 7);
    EXPECT_EQ(bool_member(element(member(value, "list"), 0), "t"), true);
    for (const auto* key : {"s", "f", "n", "list", "absent"})
        EXPECT_EQ(u64_member(value, key), std::nullopt) << key;
    EXPECT_EQ(i64_member(value, "big"), std::nullopt);
    // A miss gives null and does not throw, so lookups can be chained without a check between
    // them.
    EXPECT_TRUE(member(member(value, "s"), "deeper").is_null());
    EXPECT_TRUE(element(member(value, "list"), 1).is_null());
    EXPECT_TRUE(array_member(value, "s").empty());
}

}  // namespace
}  // namespace orva
