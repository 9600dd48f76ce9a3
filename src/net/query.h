#pragma once

// The query string of a URL. Safe from any thread.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/fields.h"
#include "support/result.h"
#include "support/text.h"

namespace orva {

/// Decoded; bytes that are not UTF-8 have become U+FFFD.
struct QueryPair {
    std::string key;
    std::string value;
};

/// The pairs in their order. A key without "=" has an empty value.
std::vector<QueryPair> parse_query(std::string_view query);

/// The value of the first member named `key`, percent-decoded byte for byte: a "+" stays itself, as a token
/// in base64 holds it. Nothing where no member has that name.
std::optional<std::string> first_query_member(std::string_view query, std::string_view key);

namespace detail {

/// Null for an optional field that is left out.
Result<const std::string*> find_query_value(const std::vector<QueryPair>& pairs, const FieldInfo& field);

Result<> read_query_value(const std::string& text, std::string& value);
Result<> read_query_value(const std::string& text, bool& value);

template <std::integral T>
Result<> read_query_value(const std::string& text, T& value) {
    const std::optional<T> number = parse_integer<T>(text);
    if (!number) return fail("expected a whole number within range");
    value = *number;
    return {};
}

template <class T>
Result<> read_query_value(const std::string& text, std::optional<T>& value) {
    return read_query_value(text, value.emplace());
}

template <class T>
Result<> read_query_field(const std::vector<QueryPair>& pairs, const FieldInfo& field, T& value) {
    const std::string* text = TRY(find_query_value(pairs, field));
    if (!text) return {};
    if (auto read = read_query_value(*text, value); !read) return fail("{}: {}", field.name, read.error());
    return {};
}

}  // namespace detail

/// Reads a record of texts, booleans and integers. Unknown keys are skipped, repeated ones refused.
template <Record T>
Result<T> read_query(std::string_view query) {
    const std::vector<QueryPair> pairs = parse_query(query);
    T record{};
    Result<> outcome;
    for_each_field(record, [&](const auto& field, auto& value) {
        if (outcome) outcome = detail::read_query_field(pairs, field.info, value);
    });
    TRY(std::move(outcome));
    return record;
}

}  // namespace orva
