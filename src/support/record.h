#pragma once

// Typed JSON. A type describes its form once, beside its definition; reading and writing follow from that.
// Everything here may be called from any thread.
//
//     constexpr auto fields_of(Tag<User>) {
//         return fields("User", required("agent_id", &User::agent_id).alias("agentId"),
//                       nullable("last_seen", &User::last_seen),
//                       defaulted("avatar", &User::avatar).omit_if_absent());
//     }
//
//     constexpr auto names_of(Tag<Size>) {
//         return enum_names<Size>({{Size::Small, "small"}, {Size::Large, "large"}});
//     }
//
//     using Shape = std::variant<Circle, Square>;  // {"type":"circle","radius":1}
//     constexpr auto tags_of(Tag<Shape>) { return tagged("Shape", "type", {"circle", "square"}); }
//
// A record reads from an object (unknown members are skipped, repeated ones refused) or from an array of
// its fields in order. Members may be booleans, numbers, strings, `Json`, described types, and optionals,
// vectors and string-keyed maps of these. A type with any other form declares, in its own namespace:
//
//     Result<> read_json(JsonReader& reader, MasterKey& key);  // the position is added to its error
//     void write_json(JsonWriter& writer, const MasterKey& key);

#include <string>
#include <string_view>

#include "support/fields.h"
#include "support/json.h"
#include "support/json_forms.h"

namespace orva {
namespace detail {

/// For text that this process has just written, whose depth needs no second check.
inline constexpr int any_depth = std::numeric_limits<int>::max();

template <class T>
Result<T> read_whole(JsonReader& reader) {
    T value{};
    TRY(read_json(reader, value));
    TRY(reader.finish());
    return Result<T>(tl::in_place, std::move(value));
}

template <class T>
std::string write_whole(const T& value, JsonWriter::Style style) {
    JsonWriter writer(style);
    write_json(writer, value);
    return std::move(writer).take();
}

}  // namespace detail

/// Reads a `T` (a record, a vector of records...) from text that holds nothing else.
/// The error reads "<fault> at line <n> column <n>".
template <class T>
Result<T> read_record(std::string_view text) {
    JsonReader reader(text);
    auto value = detail::read_whole<T>(reader);
    if (!value) return fail(reader.locate(value.error()));
    return value;
}

/// Reads a `T` from a parsed value. The error names no position.
template <class T>
Result<T> read_record(const std::same_as<Json> auto& value) {
    const std::string text = to_text(value);
    JsonReader reader(text, detail::any_depth);
    return detail::read_whole<T>(reader);
}

/// Compact text, with the members of records in declared order.
template <JsonWritable T>
std::string to_text(const T& value) {
    return detail::write_whole(value, JsonWriter::Style::Compact);
}

template <JsonWritable T>
std::string to_pretty_text(const T& value) {
    return detail::write_whole(value, JsonWriter::Style::Pretty);
}

/// As free JSON, which sorts the members by key.
template <JsonWritable T>
Json to_json(const T& value) {
    const std::string text = detail::write_whole(value, JsonWriter::Style::Compact);
    return JsonReader(text, detail::any_depth).read_value().value();
}

}  // namespace orva

/// Lets a described type stand in a `Json` literal.
template <class T>
    requires orva::Record<T> || orva::NamedEnum<T> || orva::TaggedVariant<T>
struct nlohmann::adl_serializer<T> {
    static void to_json(orva::Json& json, const T& value) { json = orva::to_json(value); }
};
