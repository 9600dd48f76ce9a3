#pragma once

// The words in which a type describes its JSON form. `support/record.h` shows them in use.

#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <tuple>

namespace orva {

/// Lets `fields_of`, `names_of` and `tags_of` be overloaded on a type.
template <class T>
struct Tag {};

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

enum class Presence { Required, Nullable, Defaulted };

/// What reading needs to know of a field, whatever its type.
struct FieldInfo {
    std::string_view name;
    Presence presence = Presence::Required;
    std::array<std::string_view, 3> aliases = {};
    std::size_t alias_count = 0;

    constexpr bool answers_to(std::string_view key) const {
        for (std::size_t i = 0; i < alias_count; ++i) {
            if (aliases[i] == key) return true;
        }
        return key == name;
    }
};

template <class Owner, class Value>
struct Field {
    FieldInfo info;
    Value Owner::* member;
    bool (*is_omitted)(const Value&) = nullptr;

    /// A further key under which the field is read. It is always written under its name.
    constexpr Field alias(std::string_view key) const {
        Field field = *this;
        field.info.aliases[field.info.alias_count++] = key;
        return field;
    }

    /// Leaves the member out of the written object whenever `test` holds for its value.
    constexpr Field omit_if(bool (*test)(const Value&)) const { return {info, member, test}; }

    /// Writes an absent optional not as null, but not at all.
    constexpr Field omit_if_absent() const {
        return omit_if([](const Value& value) { return !value.has_value(); });
    }

    constexpr Field omit_if_empty() const {
        return omit_if([](const Value& value) { return value.empty(); });
    }
};

/// A field that must be given.
template <class Owner, class Value>
constexpr Field<Owner, Value> required(std::string_view name, Value Owner::* member) {
    static_assert(!is_optional<Value>, "an optional member is either nullable() or defaulted()");
    return {{name, Presence::Required}, member};
}

/// An optional that an object may leave out, but that keeps its place in the array form.
template <class Owner, class Value>
constexpr Field<Owner, std::optional<Value>> nullable(std::string_view name,
                                                      std::optional<Value> Owner::* member) {
    return {{name, Presence::Nullable}, member};
}

/// A field that keeps the member's initialiser when it is left out. Only an optional also takes null.
template <class Owner, class Value>
constexpr Field<Owner, Value> defaulted(std::string_view name, Value Owner::* member) {
    return {{name, Presence::Defaulted}, member};
}

template <class... Each>
struct Fields {
    std::string_view name;
    std::array<FieldInfo, sizeof...(Each)> infos;
    std::tuple<Each...> each;
};

/// The fields of a record, in the order of writing and of the array form. Errors call it "struct <name>".
template <class... Each>
constexpr Fields<Each...> fields(std::string_view name, Each... each) {
    return {name, {each.info...}, {each...}};
}

template <class Enum>
struct EnumName {
    Enum value;
    std::string_view text;
};

template <class Enum, std::size_t count>
struct EnumNames {
    std::array<Enum, count> values;
    std::array<std::string_view, count> texts;
};

/// The texts of an enumeration. A value that is listed twice reads from both and is written as the first.
template <class Enum, std::size_t count>
constexpr EnumNames<Enum, count> enum_names(const EnumName<Enum> (&table)[count]) {
    EnumNames<Enum, count> names{};
    for (std::size_t i = 0; i < count; ++i) {
        names.values[i] = table[i].value;
        names.texts[i] = table[i].text;
    }
    return names;
}

template <std::size_t count>
struct VariantTags {
    std::string_view name;
    std::string_view key;
    std::array<std::string_view, count> texts;
    bool last_is_fallback = false;

    /// Reads an unknown tag as the last alternative, where it would otherwise be an error.
    constexpr VariantTags unknown_as_last() const { return {name, key, texts, true}; }
};

/// The tags of a `std::variant` of records, one for each alternative, held in the member `key`.
template <std::size_t count>
constexpr VariantTags<count> tagged(std::string_view name, std::string_view key,
                                    const std::string_view (&texts)[count]) {
    return {name, key, std::to_array(texts)};
}

template <class T>
concept Record = requires { fields_of(Tag<T>{}); };

template <class T>
concept NamedEnum = requires { names_of(Tag<T>{}); };

template <class T>
concept TaggedVariant = requires { tags_of(Tag<T>{}); };

template <Record T>
inline constexpr auto record_fields = fields_of(Tag<T>{});

/// Calls `visit(field, member)` for each `Field` of `record`, in order.
template <class T, class Visit>
constexpr void for_each_field(T& record, Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field, record.*field.member), ...); },
               record_fields<std::remove_const_t<T>>.each);
}

template <NamedEnum Enum>
constexpr std::string_view enum_name(Enum value) {
    constexpr auto names = names_of(Tag<Enum>{});
    for (std::size_t i = 0; i < names.values.size(); ++i) {
        if (names.values[i] == value) return names.texts[i];
    }
    return {};
}

/// The value whose text is exactly `text`.
template <NamedEnum Enum>
constexpr std::optional<Enum> parse_enum(std::string_view text) {
    constexpr auto names = names_of(Tag<Enum>{});
    for (std::size_t i = 0; i < names.values.size(); ++i) {
        if (names.texts[i] == text) return names.values[i];
    }
    return std::nullopt;
}

}  // namespace orva
