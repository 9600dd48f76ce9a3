#include "learning/front_matter.h"

#include <algorithm>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include "support/text.h"

namespace orva {
namespace {

/// A skill's header is a few short rows. Reading YAML costs far more time and memory than its text (a
/// node for each item of a list), so a longer one is read by its rows.
constexpr std::size_t largest_yaml_header = 16 * 1024;

/// The characters besides "\n" and "\r" that YAML takes for line breaks, and their escapes.
constexpr std::pair<std::string_view, std::string_view> yaml_line_breaks[] = {
    {"\u0085", "\\u0085"}, {"\u2028", "\\u2028"}, {"\u2029", "\\u2029"}};

/// Escapes what a double-quoted YAML value cannot hold as it stands.
std::string double_quoted(std::string_view value) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char each = value[at];
        const auto line_break = std::ranges::find_if(
            yaml_line_breaks, [&](const auto& pair) { return value.substr(at).starts_with(pair.first); });
        if (line_break != std::end(yaml_line_breaks)) {
            quoted += line_break->second;
            at += line_break->first.size() - 1;
        } else if (each == '"' || each == '\\') {
            quoted += '\\';
            quoted += each;
        } else if (each == '\n') {
            quoted += "\\n";
        } else if (each == '\t') {
            quoted += "\\t";
        } else if (static_cast<unsigned char>(each) < 0x20 || each == '\x7f') {
            quoted += fmt::format("\\x{:02x}", static_cast<unsigned char>(each));
        } else {
            quoted += each;
        }
    }
    return quoted + '"';
}

/// yaml-cpp takes a NUL, which YAML does not allow, for the "\" of an escape, also outside quotes.
bool yaml_misreads(std::string_view text) {
    return contains(text, '\0');
}

/// A scalar that YAML read, as UTF-8. yaml-cpp gives the characters of the escapes "\_" and "\N" as their one
/// byte in Latin-1, which is no UTF-8: such a byte is read as that character.
std::string scalar_text(std::string_view scalar) {
    std::string text;
    while (!scalar.empty()) {
        const std::size_t valid = valid_utf8_size(scalar);
        text += scalar.substr(0, valid);
        scalar.remove_prefix(valid);
        if (scalar.empty()) break;
        append_utf8(text, static_cast<unsigned char>(scalar.front()));
        scalar.remove_prefix(1);
    }
    return text;
}

/// What YAML reads in a value that stands between double quotes, escapes and all; nothing for another value,
/// or for what YAML cannot read.
std::optional<std::string> double_quoted_text(std::string_view value) {
    if (value.size() < 2 || !value.starts_with('"') || !value.ends_with('"') || yaml_misreads(value))
        return std::nullopt;
    try {
        const YAML::Node read = YAML::Load(std::string(value));
        if (read.IsScalar()) return std::string(trim(scalar_text(read.Scalar())));
    } catch (const YAML::Exception&) {
    }
    return std::nullopt;
}

/// What "key: value" rows say of each key that `values` lacks, as they stand.
template <class Keys>
void read_rows(std::span<const std::string_view> rows, const Keys& keys,
               std::map<std::string, std::optional<std::string>, std::less<>>& values) {
    for (const std::string_view row : rows) {
        const auto key = split_once(row, ":");
        if (!key || !keys(key->first) || values.contains(key->first)) continue;
        const auto halves = split_once(row, ": ");
        values.emplace(std::string(key->first),
                       halves ? std::optional(std::string(trim(halves->second))) : std::nullopt);
    }
}

/// The rows after the fence that closes the front matter; every row of a document that has none.
std::span<const std::string_view> rows_below(std::span<const std::string_view> rows) {
    const auto opening = std::ranges::find_if(rows, is_front_matter_fence);
    if (opening == rows.end()) return rows;
    const auto closing = std::find_if(opening + 1, rows.end(), is_front_matter_fence);
    return closing == rows.end() ? std::span<const std::string_view>() : std::span(closing + 1, rows.end());
}

/// `value` after "key: " in a header read as YAML.
std::string yaml_text(std::string_view value) {
    const auto plain = parse_front_matter(fmt::format("---\nv: {}\n", value));
    const bool as_it_stands = !contains(value, '\n') && !contains(value, '\r') && plain &&
                              plain->value("v") == std::string(trim(value));
    return as_it_stands ? std::string(value) : double_quoted(value);
}

}  // namespace

bool is_front_matter_fence(std::string_view row) {
    return trim(row) == "---";
}

std::vector<std::string_view> front_matter_of(std::string_view document) {
    const auto rows = lines(document);
    const auto opening = std::ranges::find_if(rows, is_front_matter_fence);
    if (opening == rows.end()) return {};
    return {opening + 1, std::find_if(opening + 1, rows.end(), is_front_matter_fence)};
}

std::string_view text_below_front_matter(std::string_view document) {
    std::string_view rest = document;
    std::optional<std::string_view> opened;
    while (!rest.empty()) {
        if (!is_front_matter_fence(take_line(rest))) continue;
        if (opened) return rest;
        opened = rest;
    }
    return opened.value_or(document);
}

std::optional<std::string> FrontMatter::value(std::string_view key) const {
    if (const auto found = values_.find(key); found != values_.end()) {
        if (by_rows_ && found->second) {
            if (auto unquoted = double_quoted_text(*found->second)) return unquoted;
        }
        return found->second;
    }
    const auto found = below_.find(key);
    return found == below_.end() ? std::nullopt : found->second;
}

Result<FrontMatter, std::string> parse_front_matter(std::string_view document) {
    const std::string yaml = join(front_matter_of(document), "\n");
    if (yaml.size() > largest_yaml_header) {
        return fail(fmt::format("the front matter is longer than {} bytes", largest_yaml_header));
    }
    if (yaml_misreads(yaml))
        return fail(std::string("the front matter holds a NUL, which YAML does not take"));
    FrontMatter read;
    try {
        const YAML::Node root = YAML::Load(yaml);
        if (root.IsNull()) return read;
        if (!root.IsMap()) return fail(std::string("the front matter is no list of keys and values"));
        for (const auto& member : root) {
            if (!member.first.IsScalar()) continue;
            const YAML::Node& value = member.second;
            std::optional<std::string> text;
            if (value.IsScalar()) text = std::string(trim(scalar_text(value.Scalar())));
            if (value.IsNull()) text = "";
            read.values_.try_emplace(scalar_text(member.first.Scalar()), std::move(text));
        }
    } catch (const YAML::Exception& error) {
        return fail(std::string(error.what()));
    }
    return read;
}

FrontMatter read_front_matter(std::string_view document) {
    if (auto parsed = parse_front_matter(document)) return *std::move(parsed);
    FrontMatter read;
    read.by_rows_ = true;
    read_rows(front_matter_of(document), [](std::string_view) { return true; }, read.values_);
    return read;
}

FrontMatter read_skill_keys(std::string_view document) {
    FrontMatter read = read_front_matter(document);
    const auto lacked = [&](std::string_view key) {
        return std::ranges::count(skill_keys, key) > 0 && !read.values_.contains(key);
    };
    const auto rows = lines(document);
    read_rows(rows_below(rows), lacked, read.below_);
    return read;
}

std::string write_front_matter(std::span<const std::pair<std::string_view, std::string_view>> fields) {
    std::string rows;
    for (const auto& [key, value] : fields) rows += fmt::format("{}: {}\n", key, yaml_text(value));
    return fmt::format("---\n{}---\n", rows);
}

double parse_confidence(std::string_view text) {
    return parse_any_float(text).value_or(0);
}

}  // namespace orva
