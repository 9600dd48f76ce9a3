#pragma once

// The JSON Schema values from which the OpenAPI document is built, and the named request bodies that it
// refers to.

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/record.h"

namespace orva::openapi {

/// The part of JSON Schema that the document uses. What is empty is not written.
struct Schema {
    Json type = {};
    std::string format = {};
    std::string content_encoding = {};
    std::string description = {};
    std::vector<std::string> required = {};
    std::map<std::string, Schema> properties = {};
    std::optional<int> minimum = {};
    Json maximum = {};
    std::optional<int> min_length = {};
    std::optional<int> max_length = {};
    std::string pattern = {};
    std::optional<Json> items = {};
    Json contains = {};                    ///< What one item at least must fit.
    std::optional<int> min_contains = {};  ///< How many items at least must fit `contains`.
    Json additional_properties = {};
    Json property_names = {};
    std::vector<Json> allowed = {};
    std::optional<int> min_items = {};
    std::optional<int> max_items = {};
    std::vector<Schema> any_of = {};
    Json default_value = {};  ///< What the handler takes when the member is left out.
    Json examples = {};
    std::string reference = {};
};

constexpr auto fields_of(Tag<Schema>) {
    return fields("Schema", defaulted("type", &Schema::type).omit_if_empty(),
                  defaulted("format", &Schema::format).omit_if_empty(),
                  defaulted("contentEncoding", &Schema::content_encoding).omit_if_empty(),
                  defaulted("description", &Schema::description).omit_if_empty(),
                  defaulted("required", &Schema::required).omit_if_empty(),
                  defaulted("properties", &Schema::properties).omit_if_empty(),
                  defaulted("minimum", &Schema::minimum).omit_if_absent(),
                  defaulted("maximum", &Schema::maximum).omit_if_empty(),
                  defaulted("minLength", &Schema::min_length).omit_if_absent(),
                  defaulted("maxLength", &Schema::max_length).omit_if_absent(),
                  defaulted("pattern", &Schema::pattern).omit_if_empty(),
                  defaulted("items", &Schema::items).omit_if_absent(),
                  defaulted("contains", &Schema::contains).omit_if_empty(),
                  defaulted("minContains", &Schema::min_contains).omit_if_absent(),
                  defaulted("additionalProperties", &Schema::additional_properties).omit_if_empty(),
                  defaulted("propertyNames", &Schema::property_names).omit_if_empty(),
                  defaulted("enum", &Schema::allowed).omit_if_empty(),
                  defaulted("minItems", &Schema::min_items).omit_if_absent(),
                  defaulted("maxItems", &Schema::max_items).omit_if_absent(),
                  defaulted("anyOf", &Schema::any_of).omit_if_empty(),
                  defaulted("default", &Schema::default_value).omit_if_empty(),
                  defaulted("examples", &Schema::examples).omit_if_empty(),
                  defaulted("$ref", &Schema::reference).omit_if_empty());
}

Schema any_value();
Schema text(std::string description = {});
Schema array_of(const Schema& items);

/// An object with these members, of which `required` must be there.
Schema object(std::vector<std::string> required, std::map<std::string, Schema> properties);

/// Also admits null.
Schema or_null(Schema schema);

/// `schema`, of a text that may not be empty.
Schema non_empty(Schema schema);

/// `schema`, of a text that may not be blank: empty, or white space alone.
Schema not_blank(Schema schema);

/// `schema`, of a member that the handler takes as `value` when it is left out.
Schema with_default(Schema schema, Json value);

/// `schema`, with a value that a client may offer to fill in.
Schema example(Schema schema, Json value);

/// `schema`, which a value fits only when it also fits one of `alternatives`.
Schema with_alternatives(Schema schema, std::vector<Schema> alternatives);

/// A text that is one of the names of `Enum`.
template <NamedEnum Enum>
Schema name_of() {
    constexpr auto texts = names_of(Tag<Enum>{}).texts;
    return {.type = "string", .allowed = {texts.begin(), texts.end()}};
}

/// A text that is one of `names`, or of `others`, in any case of its ASCII letters; `names` are its examples.
Schema word_in_any_case(std::vector<std::string> names, const std::vector<std::string>& others = {});

/// A name of `Enum` in any case of its ASCII letters, or one of `others`.
template <NamedEnum Enum>
Schema name_in_any_case_of(const std::vector<std::string>& others = {}) {
    constexpr auto texts = names_of(Tag<Enum>{}).texts;
    return word_in_any_case({texts.begin(), texts.end()}, others);
}

/// Any text, of which the names of `Enum` are the examples.
template <NamedEnum Enum>
Schema named_like() {
    constexpr auto texts = names_of(Tag<Enum>{}).texts;
    return {.type = "string", .examples = Json(std::vector<std::string>(texts.begin(), texts.end()))};
}

template <class T>
inline constexpr bool is_list = false;
template <class T>
inline constexpr bool is_list<std::vector<T>> = true;

/// The schema of a query value of type `T`, as `read_query` reads it.
template <class T>
Schema schema_of() {
    if constexpr (is_optional<T>) {
        return schema_of<typename T::value_type>();
    } else if constexpr (std::same_as<T, bool>) {
        return {.type = "boolean"};
    } else if constexpr (std::integral<T>) {
        return {.type = "integer",
                .minimum = std::is_unsigned_v<T> ? std::optional(0) : std::nullopt,
                .maximum = std::numeric_limits<T>::max()};
    } else if constexpr (std::floating_point<T>) {
        return {.type = "number"};
    } else {
        static_assert(std::same_as<T, std::string>);
        return text();
    }
}

/// The schema of a member of type `T` of a JSON body, as the record binder reads it.
template <class T>
Schema member_schema() {
    if constexpr (is_optional<T>) {
        return or_null(member_schema<typename T::value_type>());
    } else if constexpr (is_list<T>) {
        return array_of(member_schema<typename T::value_type>());
    } else if constexpr (NamedEnum<T>) {
        return name_of<T>();
    } else {
        return schema_of<T>();
    }
}

/// The object that a handler reads as the record `Request`, from the record's own fields, so that the two
/// cannot differ.
template <Record Request>
Schema body_of() {
    Schema schema = object({}, {});
    Request record{};
    for_each_field(record, [&]<class Value>(const auto& field, const Value&) {
        schema.properties[std::string(field.info.name)] = member_schema<Value>();
        if (field.info.presence == Presence::Required) schema.required.emplace_back(field.info.name);
    });
    return schema;
}

/// Refers to one of `components()`.
Schema component(std::string_view name);

/// The request bodies that have a name.
std::map<std::string, Schema> components();

}  // namespace orva::openapi
