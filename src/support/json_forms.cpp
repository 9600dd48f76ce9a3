/*
 * Holds the rules for reading records, enumerations and tagged variants that do not depend on the
 * C++ type, along with the readers of the basic types. `read_fields` looks at the next value and
 * takes the object or the array form, storing members through the callback in `RecordTarget`. A
 * variant takes two passes: `peek_tag` scans the value for its tag and rewinds the reader, then
 * the caller reads the same value again as the chosen record.
 */
#include "support/json_forms.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "support/text.h"

namespace orva {
namespace detail {
namespace {

using Kind = JsonReader::Kind;
using Texts = std::span<const std::string_view>;

std::string count_elements(std::size_t count) {
    return fmt::format("{} element{}", count, count == 1 ? "" : "s");
}

Result<> read_object_form(JsonReader& reader, const RecordTarget& target) {
    // Marks fields, not keys, so a name and its alias in one object count as a duplicate.
    std::bitset<max_fields> seen;
    TRY(reader.begin_object());
    while (const auto key = TRY(reader.next_key())) {
        std::size_t index = 0;
        while (index < target.fields.size() && !target.fields[index].answers_to(*key)) ++index;
        if (index == target.fields.size()) {
            // This also lets a variant's tag go by when its record is read, as the tag is normally
            // no field of the record.
            TRY(reader.skip_value());
            continue;
        }
        if (seen[index]) return fail(duplicate_field(target.fields[index].name));
        seen[index] = true;
        TRY(target.read_field(reader, target.record, index));
    }
    for (std::size_t index = 0; index < target.fields.size(); ++index) {
        const FieldInfo& field = target.fields[index];
        // Fields of the other two kinds keep what the record held before.
        if (!seen[index] && field.presence == Presence::Required) return fail(missing_field(field.name));
    }
    return {};
}

Result<> read_array_form(JsonReader& reader, const RecordTarget& target, Tagging tagging) {
    TRY(reader.begin_array());
    // The tag has been read by `peek_tag` and takes the first place, so the fields start at the
    // second element.
    if (tagging == Tagging::Tagged && TRY(reader.next_element())) TRY(reader.skip_value());

    const std::size_t size = target.fields.size();
    std::size_t found = 0;
    for (; TRY(reader.next_element()); ++found) {
        // Surplus elements are skipped but counted, so that the error can give the full length:
        // five for three fields reads "invalid length 5, expected 3 elements in sequence".
        TRY(found < size ? target.read_field(reader, target.record, found) : reader.skip_value());
    }
    if (found > size) return fail("invalid length {}, expected {} in sequence", found, count_elements(size));

    const auto has_default = [](const FieldInfo& field) { return field.presence == Presence::Defaulted; };
    // A short array passes if every field beyond its end is `Defaulted`. With a required, a
    // nullable and a defaulted field, in that order, two elements are enough and one is not.
    if (std::ranges::all_of(target.fields.subspan(found), has_default)) return {};
    return fail("invalid length {}, expected struct {} with {}", found, target.name, count_elements(size));
}

Result<std::size_t> find_variant(std::string_view text, Texts texts) {
    const auto found = std::ranges::find(texts, text);
    if (found != texts.end()) return static_cast<std::size_t>(found - texts.begin());
    if (texts.size() <= 2) return fail("unknown variant `{}`, expected `{}`", text, join(texts, "` or `"));
    return fail("unknown variant `{}`, expected one of `{}`", text, join(texts, "`, `"));
}

/// Reads the whole of an object, to see a repeated tag, but only the first element of an array.
Result<std::string> read_tag(JsonReader& reader, std::string_view name, std::string_view key) {
    static constexpr std::string_view expected = "variant identifier";
    std::optional<std::string> tag;
    if (TRY(reader.peek()) == Kind::Array) {
        TRY(reader.begin_array());
        if (TRY(reader.next_element())) tag = TRY(reader.read_string(expected));
    } else {
        TRY(reader.begin_object(fmt::format("internally tagged enum {}", name)));
        while (const auto found = TRY(reader.next_key())) {
            if (*found != key) {
                TRY(reader.skip_value());
                continue;
            }
            if (tag) return fail(duplicate_field(key));
            tag = TRY(reader.read_string(expected));
        }
    }
    if (!tag) return fail(missing_field(key));
    return *std::move(tag);
}

}  // namespace

std::string missing_field(std::string_view name) {
    return fmt::format("missing field `{}`", name);
}

std::string duplicate_field(std::string_view name) {
    return fmt::format("duplicate field `{}`", name);
}

Result<> read_fields(JsonReader& reader, const RecordTarget& target, Tagging tagging) {
    switch (TRY(reader.peek())) {
    case Kind::Object: return read_object_form(reader, target);
    case Kind::Array: return read_array_form(reader, target, tagging);
    default: return fail(reader.type_error(fmt::format("struct {}", target.name)));
    }
}

Result<std::size_t> read_enum(JsonReader& reader, Texts texts) {
    const Kind kind = TRY(reader.peek());
    if (kind == Kind::String) return find_variant(TRY(reader.read_string()), texts);
    if (kind != Kind::Object) return fail("expected value");

    // The long form: {"name": null}.
    TRY(reader.begin_object());
    const auto key = TRY(reader.next_key());
    if (!key) return fail("expected value");
    const std::size_t index = TRY(find_variant(*key, texts));
    if (!reader.take_null()) return fail(reader.type_error("unit"));
    // A second key is refused, so the object names exactly one value.
    if (TRY(reader.next_key())) return fail("expected value");
    return index;
}

Result<std::size_t> peek_tag(JsonReader& reader, std::string_view name, std::string_view key, Texts texts,
                             bool last_is_fallback) {
    // Reading the tag uses up the value, so this copy marks the place to return to.
    JsonReader start = reader;
    // `TRY` passes on faults such as a missing or repeated tag, so the fallback covers only a tag
    // that was read but is not listed. With three texts, such a tag gives index 2.
    auto index = find_variant(TRY(read_tag(reader, name, key)), texts);
    if (!index && !last_is_fallback) return index;
    reader = std::move(start);
    return index.value_or(texts.size() - 1);
}

}  // namespace detail

Result<> read_json(JsonReader& reader, bool& value) {
    value = TRY(reader.read_bool());
    return {};
}

Result<> read_json(JsonReader& reader, float& value) {
    const double wide = TRY(reader.read_number("f32"));
    // The check must follow the conversion: 1e39 is finite as a double but infinite as a float.
    // `value` is already overwritten when the number is refused.
    value = static_cast<float>(wide);
    // An infinity would be written as null, which could not be read back.
    if (!std::isfinite(value)) return fail("invalid value: floating point `{}`, expected f32", wide);
    return {};
}

Result<> read_json(JsonReader& reader, double& value) {
    value = TRY(reader.read_number("f64"));
    return {};
}

Result<> read_json(JsonReader& reader, std::string& value) {
    value = TRY(reader.read_string());
    return {};
}

Result<> read_json(JsonReader& reader, Json& value) {
    value = TRY(reader.read_value());
    return {};
}

}  // namespace orva
