#include "net/http.h"

#include <algorithm>
#include <array>
#include <ostream>  // Beast 1.81 uses it without including it.

#include <boost/beast/http/status.hpp>

#include "support/text.h"

namespace orva {
namespace {

constexpr std::array<std::string_view, 8> method_names = {"GET",   "HEAD",   "POST",    "PUT",
                                                          "PATCH", "DELETE", "OPTIONS", "OTHER"};

bool is_value_character(unsigned char c) {
    return c == '\t' || (c >= ' ' && c != 0x7F);
}

/// Looked up rather than searched: every field of every reply is checked a character at a time.
constexpr std::array<bool, 256> token_characters = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-!#$%&'*+.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    }
    return table;
}();

}  // namespace

bool is_token_character(char c) {
    return token_characters[static_cast<unsigned char>(c)];
}

std::string_view method_name(Method method) {
    return method_names[static_cast<std::size_t>(method)];
}

Method parse_method(std::string_view name) {
    const auto found = std::ranges::find(method_names, name);
    return found == method_names.end() ? Method::Other : static_cast<Method>(found - method_names.begin());
}

std::string_view reason_phrase(int status) {
    namespace http = boost::beast::http;
    // Beast knows three statuses that were never registered, and lacks three that are.
    switch (status) {
    case 444:
    case 499:
    case 599: return {};
    case 103: return "Early Hints";
    case 418: return "I'm a teapot";
    case 425: return "Too Early";
    default: break;
    }
    const http::status known = http::int_to_status(static_cast<unsigned>(status));
    return known == http::status::unknown ? std::string_view()
                                          : std::string_view(http::obsolete_reason(known));
}

std::optional<std::string_view> Headers::find(std::string_view name) const {
    for (const Header& header : headers_) {
        if (equals_ignoring_ascii_case(header.name, name)) return header.value;
    }
    return std::nullopt;
}

std::optional<std::string_view> Headers::find_ascii(std::string_view name) const {
    const auto is_visible = [](unsigned char c) { return c < 0x80 && is_value_character(c); };
    const auto value = find(name);
    return value && std::ranges::all_of(*value, is_visible) ? value : std::nullopt;
}

void Headers::add(std::string name, std::string value) {
    headers_.push_back({std::move(name), std::move(value)});
}

void Headers::set(std::string name, std::string value) {
    remove(name);
    add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
    std::erase_if(headers_,
                  [name](const Header& header) { return equals_ignoring_ascii_case(header.name, name); });
}

std::optional<std::string_view> bearer_token(const Headers& headers) {
    return strip_prefix(headers.find_ascii("authorization").value_or(""), "Bearer ");
}

bool is_well_formed(const Header& header) {
    return !header.name.empty() && std::ranges::all_of(header.name, is_token_character) &&
           std::ranges::all_of(header.value, is_value_character);
}

}  // namespace orva
