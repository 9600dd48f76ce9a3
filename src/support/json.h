#pragma once

// Free JSON: values whose shape no record describes (see `support/record.h` for those).
// Everything here may be called from any thread, takes a value of any type and never throws.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace orva {

/// Object members are kept in byte order of their keys.
using Json = nlohmann::json;

/// Reads exactly one value, nested at most 127 deep; of a repeated key the last value is kept.
/// The error reads "<fault> at line <n> column <n>".
Result<Json> parse_json(std::string_view text);

/// Compact text. Floats take their shortest form (`1.0` stays `1.0`) and are null when not finite;
/// bytes that are not UTF-8 become U+FFFD.
std::string to_text(const Json& value);

/// Like `to_text`, with two spaces of indentation and no final line break.
std::string to_pretty_text(const Json& value);

/// The member `key`; null when `object` is no object or has no such member. Calls can be nested.
const Json& member(const Json& object [[clang::lifetimebound]], std::string_view key);

/// The element at `index`; null when `array` is no array or is too short.
const Json& element(const Json& array [[clang::lifetimebound]], std::size_t index);

/// The elements of `array`; none when it is no array.
std::span<const Json> elements(const Json& array [[clang::lifetimebound]]);

/// The value if it has the type asked for. Nothing is converted: `2.0` and `"2"` are no integers.
std::optional<std::string> as_string(const Json& value);
std::optional<bool> as_bool(const Json& value);
std::optional<std::uint64_t> as_u64(const Json& value);
std::optional<std::int64_t> as_i64(const Json& value);
std::optional<double> as_number(const Json& value);

/// The member `key` if it is there and has the type asked for.
std::optional<std::string> string_member(const Json& object, std::string_view key);
std::optional<bool> bool_member(const Json& object, std::string_view key);
std::optional<std::uint64_t> u64_member(const Json& object, std::string_view key);
std::optional<std::int64_t> i64_member(const Json& object, std::string_view key);
std::optional<double> number_member(const Json& object, std::string_view key);

/// The elements of the member `key`; none unless it is an array.
std::span<const Json> array_member(const Json& object [[clang::lifetimebound]], std::string_view key);

/// The members of the member `key`; none unless it is an object.
const Json::object_t& object_member(const Json& object [[clang::lifetimebound]], std::string_view key);

}  // namespace orva

/// Lets an optional stand in a `Json` literal, where an absent one is null.
template <class T>
struct nlohmann::adl_serializer<std::optional<T>> {
    static void to_json(orva::Json& json, const std::optional<T>& value) {
        json = value ? orva::Json(*value) : orva::Json();
    }
};
