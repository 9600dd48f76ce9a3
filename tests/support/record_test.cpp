/*
 * Checks how records, enums, tagged variants and maps are read from JSON and written back. The
 * types below describe their JSON form through constexpr functions that take a Tag, while Letter
 * has hand-written functions instead. Most tests are tables of input and outcome, run through one
 * helper that reads a text and compares either the rewritten value or the fault. The wording of
 * the faults is compared too, so a changed message fails here.
 */
#include "support/record.h"

#include <map>

#include <gmock/gmock.h>

namespace orva {
namespace {

using testing::StartsWith;
using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;

enum class Size { Small, Large };

constexpr auto names_of(Tag<Size>) {
    return enum_names<Size>({{Size::Small, "small"}, {Size::Large, "large"}});
}

struct Box {
    std::string owner_id;
    std::optional<std::uint8_t> count;
    Size size = Size::Large;
    std::optional<std::string> label;
    std::vector<Box> inner;
};

// The order matters twice: values are written in it, and the array form is read by it. An absent
// label and an empty inner list are left out when written, but a null count is written.
constexpr auto fields_of(Tag<Box>) {
    return fields("Box", required("owner_id", &Box::owner_id).alias("ownerId"),
                  nullable("count", &Box::count), defaulted("size", &Box::size),
                  defaulted("label", &Box::label).omit_if_absent(),
                  defaulted("inner", &Box::inner).omit_if_empty());
}

struct Circle {
    float radius = 0;
};
struct Dot {};
struct Other {};

constexpr auto fields_of(Tag<Circle>) {
    return fields("Circle", required("radius", &Circle::radius));
}
constexpr auto fields_of(Tag<Dot>) {
    return fields("Dot");
}
constexpr auto fields_of(Tag<Other>) {
    return fields("Other");
}

using Shape = std::variant<Circle, Dot, Other>;
using OpenShape = std::variant<Circle, Other>;

// Names pair with the variant's alternatives by position, so both lists must keep the same order.
constexpr auto tags_of(Tag<Shape>) {
    return tagged("Shape", "type", {"circle", "dot", "other"});
}
// The last alternative takes the tags that are not listed, so Other has to stay at the end.
constexpr auto tags_of(Tag<OpenShape>) {
    return tagged("OpenShape", "type", {"circle", "other"}).unknown_as_last();
}

struct Letter {
    char value;
};

Result<> read_json(JsonReader& reader, Letter& letter) {
    const std::string_view text = TRY(reader.read_string());
    // The fault carries no position; the reader of the surrounding text adds it, as a test below
    // shows.
    if (text.size() != 1) return fail("not a letter");
    letter.value = text[0];
    return {};
}

void write_json(JsonWriter& writer, const Letter& letter) {
    // A single char has no terminating zero, so its length is given along with its address.
    writer.string({&letter.value, 1});
}

/// Each text gives the text of the value written back, or the fault.
template <class T>
void expect_outcomes(Cases cases) {
    for (const auto& [text, outcome] : cases) {
        const auto value = read_record<T>(text);
        EXPECT_EQ(value ? to_text(*value) : value.error().substr(0, value.error().find(" at line 1 ")),
                  outcome)
            << text;
    }
}

TEST(Record, ReadsTheObjectForm) {
    // The first case repeats the unknown member "x" without a fault, as skipped names are not
    // tracked, though what is skipped must still be well-formed: "[1,]" fails. The cases with a
    // bad count also lack owner_id, yet report the count, because a value is checked when it is
    // met and missing fields only at the end.
    expect_outcomes<Box>({
        {R"({"x":[{"y":1}],"ownerId":"a","x":2})", R"({"owner_id":"a","count":null,"size":"large"})"},
        {R"({"label":"","size":{"small":null},"count":255,"owner_id":"a"})",
         R"({"owner_id":"a","count":255,"size":"small","label":""})"},
        {"{}", "missing field `owner_id`"},
        {R"({"owner_id":"a","ownerId":"b"})", "duplicate field `owner_id`"},
        {R"({"label":null,"label":null})", "duplicate field `label`"},
        {R"({"owner_id":null})", "invalid type: null, expected a string"},
        {R"({"inner":null})", "invalid type: null, expected a sequence"},
        {R"({"count":256})", "invalid value: integer `256`, expected u8"},
        {R"({"count":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"count":2.0})", "invalid type: floating point `2.0`, expected u8"},
        {R"({"count":"2"})", "invalid type: string \"2\", expected u8"},
        {R"({"size":"Small"})", "unknown variant `Small`, expected `small` or `large`"},
        {R"({"size":1})", "expected value"},
        {R"({"size":{"small":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"skipped":[1,]})", "trailing comma"},
        {R"({"owner_id":"a"},)", "trailing characters"},
        {"true", "invalid type: boolean `true`, expected struct Box"},
    });
}

TEST(Record, ReadsTheArrayForm) {
    // Here values go by position. The count may be null but not left out, unlike in an object:
    // ["a",null] is read and ["a"] is not. The defaulted fields after it may be missing, and a
    // sixth value is too many.
    expect_outcomes<Box>({
        {R"(["a",null])", R"({"owner_id":"a","count":null,"size":"large"})"},
        {R"(["a",1,"small",null,[["b",2]]])",
         R"({"owner_id":"a","count":1,"size":"small","inner":[{"owner_id":"b","count":2,"size":"large"}]})"},
        {R"(["a"])", "invalid length 1, expected struct Box with 5 elements"},
        {R"(["a",1,"small",null,[],0])", "invalid length 6, expected 5 elements in sequence"},
    });
}

TEST(Record, ReadsTaggedVariants) {
    // The tag may follow the other members, so "radius" before "type" still reaches Circle. In the
    // array form the tag is not counted: ["circle"] has length 0. The value 1e39 is a valid double
    // but exceeds the largest float, about 3.4e38.
    expect_outcomes<Shape>({
        {R"({"radius":0.1,"type":"circle"})", R"({"type":"circle","radius":0.1})"},
        {R"(["circle",2])", R"({"type":"circle","radius":2.0})"},
        {R"({"type":"dot","radius":"x"})", R"({"type":"dot"})"},
        {R"(["circle"])", "invalid length 0, expected struct Circle with 1 element"},
        {R"(["circle",1e39])", "invalid value: floating point `1e+39`, expected f32"},
        {R"(["dot",1])", "invalid length 1, expected 0 elements in sequence"},
        {"[]", "missing field `type`"},
        {R"({"type":"dot","type":"dot"})", "duplicate field `type`"},
        {R"({"type":[]})", "invalid type: sequence, expected variant identifier"},
        {R"({"type":"Dot"})", "unknown variant `Dot`, expected one of `circle`, `dot`, `other`"},
        {"null", "invalid type: null, expected internally tagged enum Shape"},
    });
    // The unknown "new" becomes Other and is written back as "other"; its member "a" is skipped,
    // since Other has no fields.
    expect_outcomes<OpenShape>({{R"({"type":"new","a":1})", R"({"type":"other"})"}});
}

TEST(Record, ReadsMapsAndSignedNumbers) {
    // A repeated key replaces the earlier value: "b" ends as [-128,127], with no trace of [1]. The
    // limits of int8_t pass, and one below them fails.
    expect_outcomes<std::map<std::string, std::vector<std::int8_t>>>({
        {R"({"b":[1],"a\n":[],"b":[-128,127]})", R"({"a\n":[],"b":[-128,127]})"},
        {R"({"a":[-129]})", "invalid value: integer `-129`, expected i8"},
    });
}

TEST(Record, AddsThePositionToTheErrorOfAHandWrittenForm) {
    EXPECT_EQ(to_text(read_record<std::vector<Letter>>(R"(["a"])").value()), R"(["a"])");
    EXPECT_EQ(read_record<std::vector<Letter>>("[\n  \"ab\"\n]").error(), "not a letter at line 2 column 6");
}

TEST(Record, LimitsNestingInSkippedMembers) {
    // The member is unknown, so its value is skipped; a skip that recursed without a limit could
    // exhaust the stack on 100,000 brackets.
    EXPECT_THAT(read_record<Box>("{\"x\":" + std::string(100'000, '[')).error(),
                StartsWith("recursion limit exceeded"));
}

TEST(Record, ConvertsToAndFromFreeJson) {
    const Json json = {{"box", Box{.owner_id = "a"}}, {"size", Size::Small}, {"none", std::optional<int>()}};
    // Free JSON sorts its keys, so "count" comes before "owner_id" here, unlike in the record's
    // own output.
    EXPECT_EQ(to_text(json),
              R"({"box":{"count":null,"owner_id":"a","size":"large"},"none":null,"size":"small"})");
    EXPECT_EQ(read_record<Box>(json["box"]).value().owner_id, "a");
    // A value that is already parsed has no place in a text, so this fault ends without a
    // position.
    EXPECT_EQ(read_record<Box>(json["none"]).error(), "invalid type: null, expected struct Box");
}

}  // namespace
}  // namespace orva
