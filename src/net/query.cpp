/*
 * Splits a query at "&" and then at "=", and decodes only the pieces, so that an escaped "%26" or
 * "%3D" stays inside its key or value. For records, `find_query_value` picks the text of one field
 * and the `read_query_value` overloads convert it.
 */
#include "net/query.h"

#include "support/encoding.h"
#include "support/json_forms.h"
#include "support/utf8.h"

namespace orva {

std::vector<QueryPair> parse_query(std::string_view query) {
    std::vector<QueryPair> pairs;
    for (const std::string_view pair : split(query, '&')) {
        if (pair.empty()) continue;
        const auto [key, value] = split_once(pair, "=").value_or(std::pair(pair, std::string_view()));
        pairs.push_back({decode_lossy(form_decode(key)), decode_lossy(form_decode(value))});
    }
    return pairs;
}

std::optional<std::string> first_query_member(std::string_view query, std::string_view key) {
    for (const std::string_view piece : split(query, '&')) {
        const auto [name, value] = split_once(piece, "=").value_or(std::pair(piece, std::string_view()));
        // The name is decoded before it is compared, so "%6Bey" is found as "key".
        if (percent_decode(name) == key) return percent_decode(value);
    }
    return std::nullopt;
}

namespace detail {

Result<const std::string*> find_query_value(const std::vector<QueryPair>& pairs, const FieldInfo& field) {
    const std::string* found = nullptr;
    for (const QueryPair& pair : pairs) {
        if (!field.answers_to(pair.key)) continue;
        // The search goes on after a match just to catch a second one.
        if (found) return fail(duplicate_field(field.name));
        found = &pair.value;
    }
    if (!found && field.presence == Presence::Required) return fail(missing_field(field.name));
    return found;
}

Result<> read_query_value(const std::string& text, std::string& value) {
    value = text;
    return {};
}

Result<> read_query_value(const std::string& text, bool& value) {
    // Exact and in lower case: "True" and "1" are refused, and `value` is left as it was.
    if (text != "true" && text != "false") return fail("expected `true` or `false`");
    value = text == "true";
    return {};
}

}  // namespace detail
}  // namespace orva
