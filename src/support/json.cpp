/*
 * Parses, prints and inspects free JSON values. Parsing and printing hand the work to `JsonReader`
 * and `JsonWriter`, while the look-ups answer a miss with a shared null, an empty span or an empty
 * object. Since a missing member becomes a null, which the `as_` functions refuse, the typed
 * look-ups need no check of their own.
 */
#include "support/json.h"

#include <utility>

#include "support/json_reader.h"
#include "support/json_writer.h"

namespace orva {
namespace {

const Json& null_value() {
    // Static, because `member` and `element` return references to it that must outlive the call.
    static const Json null;
    return null;
}

std::string write_value(const Json& value, JsonWriter::Style style) {
    JsonWriter writer(style);
    writer.value(value);
    return std::move(writer).take();
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    JsonReader reader(text);
    auto value = reader.read_value();
    if (!value) return fail(reader.locate(value.error()));
    // More text after the value, as in "1 2", is an error.
    if (auto end = reader.finish(); !end) return fail(reader.locate(end.error()));
    return value;
}

std::string to_text(const Json& value) {
    return write_value(value, JsonWriter::Style::Compact);
}

std::string to_pretty_text(const Json& value) {
    return write_value(value, JsonWriter::Style::Pretty);
}

const Json& member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? null_value() : *found;
}

const Json& element(const Json& array, std::size_t index) {
    // `elements` is empty for anything but an array, so `array[index]` is reached only with a
    // valid index.
    return index < elements(array).size() ? array[index] : null_value();
}

std::span<const Json> elements(const Json& array) {
    if (!array.is_array()) return {};
    // The span points into the array itself, so it must not be used after the array has grown or
    // gone.
    return array.get_ref<const Json::array_t&>();
}

std::optional<std::string> as_string(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> as_bool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<std::uint64_t> as_u64(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // A signed integer may still be positive, as in `Json(5)`, and is accepted. Without this test
    // -1 would wrap to a huge number.
    if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return std::nullopt;
    return value.get<std::uint64_t>();
}

std::optional<std::int64_t> as_i64(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // 9223372036854775807 passes; one more is held as unsigned, does not fit and gives nothing
    // instead of a negative number.
    if (value.is_number_unsigned() && !std::in_range<std::int64_t>(value.get<std::uint64_t>())) {
        return std::nullopt;
    }
    return value.get<std::int64_t>();
}

std::optional<double> as_number(const Json& value) {
    // Integers count as numbers too: 2 gives 2.0, and beyond 2^53 the result may be rounded.
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<std::string> string_member(const Json& object, std::string_view key) {
    return as_string(member(object, key));
}

std::optional<bool> bool_member(const Json& object, std::string_view key) {
    return as_bool(member(object, key));
}

std::optional<std::uint64_t> u64_member(const Json& object, std::string_view key) {
    return as_u64(member(object, key));
}

std::optional<std::int64_t> i64_member(const Json& object, std::string_view key) {
    return as_i64(member(object, key));
}

std::optional<double> number_member(const Json& object, std::string_view key) {
    return as_number(member(object, key));
}

std::span<const Json> array_member(const Json& object, std::string_view key) {
    return elements(member(object, key));
}

const Json::object_t& object_member(const Json& object, std::string_view key) {
    static const Json::object_t none;
    const Json& value = member(object, key);
    return value.is_object() ? value.get_ref<const Json::object_t&>() : none;
}

}  // namespace orva
