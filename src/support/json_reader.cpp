/*
 * Parses JSON text by moving one cursor, `position_`, forward over a view of it and handing out
 * values as callers ask for them. Typed reads go through `expect`, which skips white space and
 * tells the kind from the first byte. Containers are entered by `open` and walked by `advance`,
 * which share `depth_left_` and `just_opened_`; the caller repeats `next_element` or `next_key`
 * until it reports the end, reading or skipping one value in between. Strings with escapes are
 * decoded into the single buffer `unescaped_`, so the next string read overwrites the last one.
 */
#include "support/json_reader.h"

#include <algorithm>
#include <utility>

#include "support/json_string.h"
#include "support/text.h"

namespace orva {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Takes scalars only: a list or map would come out as "integer", so `type_error` names those
// itself.
std::string describe_scalar(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_string()) return "string " + to_text(value);
    const auto* type = value.is_boolean()        ? "boolean"
                       : value.is_number_float() ? "floating point"
                                                 : "integer";
    return fmt::format("{} `{}`", type, to_text(value));
}

/// The error for a number that an integer field cannot take.
std::string integer_error(const Json& number, std::string_view expected) {
    // A float is the wrong type, an integer out of range only a wrong value: 300 where "a byte" is
    // expected gives "invalid value: integer `300`, expected a byte".
    return fmt::format("invalid {}: {}, expected {}", number.is_number_float() ? "type" : "value",
                       describe_scalar(number), expected);
}

/// An integer that 64 bits cannot hold is read as a float.
Result<Json> convert_number(std::string_view literal) {
    if (const auto natural = parse_integer<std::uint64_t>(literal)) return Json(*natural);
    // Zero is passed over here so that "-0" becomes a float, which can keep its sign.
    if (const auto negative = parse_integer<std::int64_t>(literal); negative && *negative != 0) {
        return Json(*negative);
    }
    if (const auto real = parse_float(literal)) return Json(*real);
    // A literal that `parse_float` refuses counts as zero if its exponent is negative, as in
    // 1e-400, but 1e400 is an error.
    const bool too_small = contains(literal, "e-") || contains(literal, "E-");
    if (too_small) return Json(0.0);
    return fail("number out of range");
}

}  // namespace

Result<JsonReader::Kind> JsonReader::peek() {
    skip_space();
    // The end of the text is treated as '\0', which lands in the default case, where the bounds
    // are checked again.
    switch (position_ < text_.size() ? text_[position_] : '\0') {
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Boolean;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    case '-': return Kind::Number;
    default:
        if (position_ < text_.size() && is_digit(text_[position_])) return Kind::Number;
        return fail(unexpected("expected value", "a value"));
    }
}

bool JsonReader::take_null() {
    skip_space();
    return take_word("null");
}

Result<bool> JsonReader::read_bool() {
    // Only the first letter is checked here, so "tru" passes this line and fails below.
    TRY(expect(Kind::Boolean, "a boolean"));
    if (take_word("true")) return true;
    if (take_word("false")) return false;
    return fail(unexpected("expected value", "a value"));
}

Result<std::uint64_t> JsonReader::read_unsigned(std::uint64_t max, std::string_view expected) {
    const Json number = TRY(read_any_number(expected));
    if (const auto value = as_u64(number); value && *value <= max) return *value;
    return fail(integer_error(number, expected));
}

Result<std::int64_t> JsonReader::read_signed(std::int64_t min, std::int64_t max, std::string_view expected) {
    const Json number = TRY(read_any_number(expected));
    if (const auto value = as_i64(number); value && *value >= min && *value <= max) return *value;
    return fail(integer_error(number, expected));
}

Result<double> JsonReader::read_number(std::string_view expected) {
    return TRY(read_any_number(expected)).get<double>();
}

Result<std::string_view> JsonReader::read_string(std::string_view expected) {
    TRY(expect(Kind::String, expected));
    ++position_;
    return scan_string();
}

Result<Json> JsonReader::read_value() {
    switch (TRY(peek())) {
    case Kind::Boolean: return Json(TRY(read_bool()));
    case Kind::Number: return read_any_number("a number");
    case Kind::String: return Json(TRY(read_string()));
    case Kind::Array: {
        Json::array_t array;
        TRY(begin_array());
        while (TRY(next_element())) array.push_back(TRY(read_value()));
        return Json(std::move(array));
    }
    case Kind::Object: {
        Json::object_t object;
        TRY(begin_object());
        while (const auto key = TRY(next_key())) {
            // The key is copied before the value is read, since its view may point into
            // `unescaped_`, which the next string clears. A repeated key overwrites the earlier
            // value.
            Json& slot = object[std::string(*key)];
            slot = TRY(read_value());
        }
        return Json(std::move(object));
    }
    case Kind::Null: break;
    }
    // `peek` has seen no more than the "n", so the whole word is checked here.
    if (take_null()) return Json();
    return fail(unexpected("expected value", "a value"));
}

// Applies the same syntax checks and depth limit as `read_value`, but gathers no elements or
// members.
Result<> JsonReader::skip_value() {
    switch (TRY(peek())) {
    case Kind::String: TRY(read_string()); break;
    case Kind::Array:
        TRY(begin_array());
        while (TRY(next_element())) TRY(skip_value());
        break;
    case Kind::Object:
        TRY(begin_object());
        while (TRY(next_key())) TRY(skip_value());
        break;
    default: TRY(read_value());
    }
    return {};
}

Result<> JsonReader::begin_array(std::string_view expected) {
    return open(Kind::Array, expected);
}

Result<bool> JsonReader::next_element() {
    return advance(']', "a list");
}

Result<> JsonReader::begin_object(std::string_view expected) {
    return open(Kind::Object, expected);
}

Result<std::optional<std::string_view>> JsonReader::next_key() {
    if (!TRY(advance('}', "an object"))) return std::nullopt;
    if (!take('"')) return fail(unexpected("key must be a string", "an object"));
    const std::string_view key = TRY(scan_string());
    skip_space();
    if (!take(':')) return fail(unexpected("expected `:`", "an object"));
    return key;
}

Result<> JsonReader::finish() {
    skip_space();
    if (position_ < text_.size()) return fail(unexpected("trailing characters", {}));
    return {};
}

// A list or map is named by its bracket and stays unread. A scalar is read so that the message can
// quote it, which moves the cursor behind it; if it is malformed, its own error is returned
// instead.
std::string JsonReader::type_error(std::string_view expected) {
    skip_space();
    std::string found = at('[') ? "sequence" : "map";
    if (!at('[') && !at('{')) {
        const auto value = read_value();
        if (!value) return value.error();
        found = describe_scalar(*value);
    }
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string JsonReader::locate(std::string_view fault) const {
    const std::string_view read = text_.substr(0, position_);
    const std::size_t line_start = read.rfind('\n') + 1;
    return fmt::format("{} at line {} column {}", fault, std::ranges::count(read, '\n') + 1,
                       position_ - line_start);
}

bool JsonReader::take(char wanted) {
    if (!at(wanted)) return false;
    ++position_;
    return true;
}

bool JsonReader::take_word(std::string_view word) {
    if (!text_.substr(position_).starts_with(word)) return false;
    position_ += word.size();
    return true;
}

bool JsonReader::take_digits() {
    const std::size_t start = position_;
    while (position_ < text_.size() && is_digit(text_[position_])) ++position_;
    return position_ > start;
}

void JsonReader::skip_space() {
    while (at(' ') || at('\n') || at('\r') || at('\t')) ++position_;
}

/// Steps over the offending byte, so that the reported column is its own.
std::string JsonReader::unexpected(std::string_view fault, std::string_view inside) {
    // There is no byte to step over at the end. The cursor must not pass it, because `substr`
    // throws for a start beyond the size.
    if (position_ == text_.size()) return fmt::format("EOF while parsing {}", inside);
    ++position_;
    return std::string(fault);
}

Result<> JsonReader::expect(Kind kind, std::string_view expected) {
    if (TRY(peek()) != kind) return fail(type_error(expected));
    return {};
}

Result<> JsonReader::open(Kind kind, std::string_view expected) {
    TRY(expect(kind, expected));
    ++position_;
    // Bounds the recursion of `read_value` and `skip_value`: with a limit of 2, "[[" is accepted
    // and a third bracket fails.
    if (depth_left_ == 0) return fail("recursion limit exceeded");
    --depth_left_;
    just_opened_ = true;
    return {};
}

/// Moves to the next entry of the open container, or past its end.
Result<bool> JsonReader::advance(char closer, std::string_view inside) {
    // Only the first entry may come without a comma. One flag serves all depths, because the first
    // call after `open` clears it before anything nested can be opened.
    const bool first = std::exchange(just_opened_, false);
    skip_space();
    if (take(closer)) {
        // Gives the level back, so that the limit counts nesting and not the number of containers.
        ++depth_left_;
        return false;
    }
    // At the end of the text this falls through, so that a lone "[" is reported as EOF.
    if (first && position_ < text_.size()) return true;
    if (!take(',')) return fail(unexpected(fmt::format("expected `,` or `{}`", closer), inside));
    skip_space();
    if (take(closer)) return fail("trailing comma");
    return true;
}

Result<Json> JsonReader::read_any_number(std::string_view expected) {
    TRY(expect(Kind::Number, expected));
    const std::size_t start = position_;
    take('-');
    // No digit may follow a leading zero: "0.5" passes, "01" does not.
    bool valid = take('0') ? !take_digits() : take_digits();
    if (valid && take('.')) valid = take_digits();
    if (valid && (take('e') || take('E'))) {
        // The minus is tried only when there is no plus, so "1e+-3" finds no digit and fails.
        if (!take('+')) take('-');
        valid = take_digits();
    }
    if (!valid) return fail("invalid number");
    return convert_number(text_.substr(start, position_ - start));
}

/// Reads from behind the opening quotation mark. A string without escapes is not copied.
Result<std::string_view> JsonReader::scan_string() {
    unescaped_.clear();
    while (true) {
        // The run ends before a quotation mark, backslash or control character. These are all
        // ASCII, so the cut never splits a valid UTF-8 sequence and each run can be checked by
        // itself.
        const std::string_view run = text_.substr(position_, detail::unescaped_size(text_.substr(position_)));
        const std::size_t valid_size = valid_utf8_size(run);
        // Moves to the first invalid byte, if there is one, so that the error points there.
        position_ += valid_size;
        if (valid_size < run.size()) return fail(unexpected("invalid unicode code point", "a string"));
        // An empty buffer means that no escape came before, as each one adds a character; the
        // result is then a view of the text itself.
        if (take('"')) return unescaped_.empty() ? run : std::string_view(unescaped_ += run);
        if (!take('\\'))
            return fail(unexpected("control character found while parsing a string", "a string"));
        unescaped_ += run;
        TRY(decode_escape());
    }
}

Result<> JsonReader::decode_escape() {
    // The two strings are paired by index, so they must keep the same length and order.
    static constexpr std::string_view letters = "n\"\\/bfrt";
    static constexpr std::string_view meanings = "\n\"\\/\b\f\r\t";
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (!take(letters[i])) continue;
        unescaped_ += meanings[i];
        return {};
    }
    if (!take('u')) return fail(unexpected("invalid escape", "a string"));
    append_utf8(unescaped_, TRY(read_escaped_code_point()));
    return {};
}

Result<char32_t> JsonReader::read_escaped_code_point() {
    const char32_t high = TRY(read_hex_quad());
    if (high < 0xD800 || high > 0xDFFF) return high;
    if (high < 0xDC00 && take_word("\\u")) {
        const char32_t low = TRY(read_hex_quad());
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // A second escape outside the low range falls through to the error.
        if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
    return fail("lone surrogate in hex escape");
}

Result<char32_t> JsonReader::read_hex_quad() {
    const std::string_view digits = text_.substr(position_, 4);
    position_ += digits.size();
    if (digits.size() < 4) return fail("EOF while parsing a string");
    const auto value = parse_integer<std::uint16_t>(digits, 16);
    // The sign is refused separately, so that "+12F" cannot pass as four hex digits.
    if (!value || digits.starts_with('+')) return fail("invalid escape");
    return *value;
}

}  // namespace orva
