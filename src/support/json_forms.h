/*
 * Maps C++ types to JSON by overloading: a `read_json` fills a reference from a `JsonReader`, a
 * `write_json` drives a `JsonWriter`, and containers call them again for their elements. Records,
 * enumerations and tagged variants go by the descriptions that `fields_of`, `names_of` and
 * `tags_of` return. Their readers are thin templates over the shared functions in `detail`, which
 * reach a record through a `void*` and a callback. A failed read may leave its target partly
 * filled.
 */
#pragma once

// How each kind of type is read and written: the overloads of `read_json` and `write_json`.
// Include `support/record.h` to use them.

#include <bit>
#include <concepts>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "support/fields.h"
#include "support/json_reader.h"
#include "support/json_writer.h"

namespace orva {
namespace detail {

/// A record being read, with its type erased so that the rules are compiled once.
struct RecordTarget {
    std::string_view name;
    std::span<const FieldInfo> fields;
    // `read_field` casts this back, so both must be made for the same type.
    void* record;
    Result<> (*read_field)(JsonReader& reader, void* record, std::size_t index);
};

// The size of the bit set in which `read_object_form` marks the fields it has seen; a larger
// record does not compile.
inline constexpr std::size_t max_fields = 64;

// `Tagged` means that the array form starts with a variant's tag. The object form needs no such
// hint, as the tag is skipped there like an unknown key.
enum class Tagging { Untagged, Tagged };

/// The faults of a record's members, also where a record is read from something else than JSON.
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

Result<> read_fields(JsonReader& reader, const RecordTarget& target, Tagging tagging);
Result<std::size_t> read_enum(JsonReader& reader, std::span<const std::string_view> texts);

/// Finds the tag of the next value, and leaves that value unread.
Result<std::size_t> peek_tag(JsonReader& reader, std::string_view name, std::string_view key,
                             std::span<const std::string_view> texts, bool last_is_fallback);

template <Record T>
Result<> read_fields(JsonReader& reader, T& record, Tagging tagging) {
    static_assert(record_fields<T>.infos.size() <= max_fields);
    // Captures nothing, as it must convert to a plain function pointer.
    auto read_field = [](JsonReader& source, void* erased, std::size_t wanted) {
        Result<> outcome;
        std::size_t index = 0;
        for_each_field(*static_cast<T*>(erased), [&](const auto&, auto& value) {
            // Members differ in type and cannot be indexed at run time, so all are visited and
            // only the one whose turn it is gets read: for `wanted` 2, the third.
            if (index++ == wanted) outcome = read_json(source, value);
        });
        return outcome;
    };
    // The braces cannot be deduced as a `T`, so this calls the shared overload and not this
    // template again.
    return read_fields(reader, {record_fields<T>.name, record_fields<T>.infos, &record, read_field}, tagging);
}

// Turns a run-time index into a compile-time one by counting up from 0: with `wanted` 1 of three
// alternatives, the second step matches and emplaces alternative 1. The last one is taken without
// a test, so `wanted` must be below the number of alternatives.
template <std::size_t index = 0, class Variant>
Result<> read_alternative(JsonReader& reader, Variant& variant, std::size_t wanted) {
    if constexpr (index + 1 < std::variant_size_v<Variant>) {
        if (index != wanted) return read_alternative<index + 1>(reader, variant, wanted);
    }
    return read_fields(reader, variant.template emplace<index>(), Tagging::Tagged);
}

// Asking for `mapped_type` keeps out a set of strings, which is then written as a list.
template <class T>
concept TextKeyedMap =
    std::same_as<typename T::key_type, std::string> && requires { typename T::mapped_type; };

// Strings and `Json` can be iterated too, but have writers of their own.
template <class T>
concept List = std::ranges::range<T> && !TextKeyedMap<T> && !std::same_as<T, Json> &&
               !std::convertible_to<const T&, std::string_view>;

}  // namespace detail

template <class T>
concept JsonWritable = requires(JsonWriter& writer, const T& value) { write_json(writer, value); };

Result<> read_json(JsonReader& reader, bool& value);
Result<> read_json(JsonReader& reader, float& value);
Result<> read_json(JsonReader& reader, double& value);
Result<> read_json(JsonReader& reader, std::string& value);
Result<> read_json(JsonReader& reader, Json& value);

template <std::integral T>
Result<> read_json(JsonReader& reader, T& value) {
    using Limits = std::numeric_limits<T>;
    // Sizes 1, 2, 4 and 8 give 0, 1, 2 and 3, so a signed type of four bytes is called "i32" in
    // errors.
    constexpr auto width = std::countr_zero(sizeof(T));
    if constexpr (std::is_signed_v<T>) {
        constexpr std::string_view expected[] = {"i8", "i16", "i32", "i64"};
        value = static_cast<T>(TRY(reader.read_signed(Limits::min(), Limits::max(), expected[width])));
    } else {
        constexpr std::string_view expected[] = {"u8", "u16", "u32", "u64"};
        value = static_cast<T>(TRY(reader.read_unsigned(Limits::max(), expected[width])));
    }
    return {};
}

template <class T>
Result<> read_json(JsonReader& reader, std::optional<T>& value) {
    // `emplace` starts from a fresh value, so nothing of an earlier one shows through.
    if (!reader.take_null()) return read_json(reader, value.emplace());
    value.reset();
    return {};
}

template <class T>
Result<> read_json(JsonReader& reader, std::vector<T>& list) {
    list.clear();
    TRY(reader.begin_array());
    while (TRY(reader.next_element())) TRY(read_json(reader, list.emplace_back()));
    return {};
}

template <detail::TextKeyedMap Map>
Result<> read_json(JsonReader& reader, Map& map) {
    map.clear();
    TRY(reader.begin_object());
    while (auto key = TRY(reader.next_key())) {
        // A repeated key starts again from a fresh value, so the last one wins whole; otherwise a
        // record could keep members from the earlier one.
        auto entry = map.insert_or_assign(std::string(*key), typename Map::mapped_type{}).first;
        TRY(read_json(reader, entry->second));
    }
    return {};
}

template <NamedEnum Enum>
Result<> read_json(JsonReader& reader, Enum& value) {
    static constexpr auto names = names_of(Tag<Enum>{});
    value = names.values[TRY(detail::read_enum(reader, names.texts))];
    return {};
}

// Members that the input leaves out are not touched, so a record that has been used before keeps
// its old values there.
template <Record T>
Result<> read_json(JsonReader& reader, T& record) {
    return detail::read_fields(reader, record, detail::Tagging::Untagged);
}

template <TaggedVariant Variant>
Result<> read_json(JsonReader& reader, Variant& variant) {
    static constexpr auto tags = tags_of(Tag<Variant>{});
    static_assert(tags.texts.size() == std::variant_size_v<Variant>);
    auto index = TRY(detail::peek_tag(reader, tags.name, tags.key, tags.texts, tags.last_is_fallback));
    return detail::read_alternative(reader, variant, index);
}

template <class T>
    requires std::is_arithmetic_v<T>
void write_json(JsonWriter& writer, T value) {
    if constexpr (std::same_as<T, bool>) {
        writer.boolean(value);
    } else if constexpr (std::floating_point<T>) {
        writer.number(value);
    } else {
        writer.integer(std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>{value});
    }
}

template <class Text>
    requires(!std::same_as<Text, Json> && std::convertible_to<const Text&, std::string_view>)
void write_json(JsonWriter& writer, const Text& text) {
    writer.string(text);
}

// `Json` can be built implicitly from many types; asking for the exact type keeps those away from
// this overload.
void write_json(JsonWriter& writer, const std::same_as<Json> auto& value) {
    writer.value(value);
}

template <JsonWritable T>
void write_json(JsonWriter& writer, const std::optional<T>& value) {
    value ? write_json(writer, *value) : writer.null();
}

template <detail::List List>
    requires JsonWritable<typename List::value_type>
void write_json(JsonWriter& writer, const List& list) {
    writer.begin_array();
    for (const auto& item : list) write_json(writer, item);
    writer.end_array();
}

/// Writes one member of the open object.
template <class T>
void write_member(JsonWriter& writer, std::string_view key, const T& value) {
    writer.key(key);
    write_json(writer, value);
}

/// Writes the fields of `record` as members of the open object.
template <Record T>
void write_members(JsonWriter& writer, const T& record) {
    for_each_field(record, [&](const auto& field, const auto& value) {
        // A field without a test is always written.
        if (!field.is_omitted || !field.is_omitted(value)) write_member(writer, field.info.name, value);
    });
}

template <detail::TextKeyedMap Map>
void write_json(JsonWriter& writer, const Map& map) {
    writer.begin_object();
    for (const auto& [key, value] : map) write_member(writer, key, value);
    writer.end_object();
}

template <NamedEnum Enum>
void write_json(JsonWriter& writer, const Enum& value) {
    writer.string(enum_name(value));
}

template <Record T>
void write_json(JsonWriter& writer, const T& record) {
    writer.begin_object();
    write_members(writer, record);
    writer.end_object();
}

template <TaggedVariant Variant>
void write_json(JsonWriter& writer, const Variant& variant) {
    static constexpr auto tags = tags_of(Tag<Variant>{});
    writer.begin_object();
    // No alternative may have a field named like `tags.key`: the key would be written twice, and
    // `read_tag` refuses a repeated tag. A variant read through the fallback is written with the
    // last text, not with the tag it came with.
    write_member(writer, tags.key, tags.texts[variant.index()]);
    std::visit([&](const auto& record) { write_members(writer, record); }, variant);
    writer.end_object();
}

}  // namespace orva
