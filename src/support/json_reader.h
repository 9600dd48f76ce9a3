#pragma once

// The reading half of typed JSON, on which `support/record.h` and `support/json.h` are built. Other code
// meets it only in the `read_json` of a type that has a form of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"
#include "support/result.h"

namespace orva {

/// Pulls values out of JSON text, one at a time. After a failure it stays at the fault, for `locate`.
///
/// Each `expected` describes the wanted value for the error "invalid type: <found>, expected <expected>".
/// A copy of a reader continues on its own, which is how to look ahead.
class JsonReader {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    static constexpr int default_max_depth = 127;

    /// `text` must outlive the reader.
    explicit JsonReader(std::string_view text, int max_depth = default_max_depth)
        : text_(text), depth_left_(max_depth) {}

    /// The kind of the next value, which stays unread.
    Result<Kind> peek();

    /// Reads the next value only if it is null.
    bool take_null();

    Result<bool> read_bool();
    Result<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view expected);
    Result<std::int64_t> read_signed(std::int64_t min, std::int64_t max, std::string_view expected);
    Result<double> read_number(std::string_view expected);

    /// The view is valid until the next call.
    Result<std::string_view> read_string(std::string_view expected = "a string");

    Result<Json> read_value();
    Result<> skip_value();

    Result<> begin_array(std::string_view expected = "a sequence");

    /// True when an element follows, which must then be read; false once the array is closed.
    Result<bool> next_element();

    Result<> begin_object(std::string_view expected = "a map");

    /// The key of the next member, valid until the next call, whose value must then be read;
    /// nothing once the object is closed.
    Result<std::optional<std::string_view>> next_key();

    /// Checks that only white space is left.
    Result<> finish();

    /// The error for a next value that is of the wrong type.
    std::string type_error(std::string_view expected);

    /// "<fault> at line <n> column <n>", for the place that the reader has reached.
    std::string locate(std::string_view fault) const;

private:
    bool at(char wanted) const { return position_ < text_.size() && text_[position_] == wanted; }
    bool take(char wanted);
    bool take_word(std::string_view word);
    bool take_digits();
    void skip_space();
    std::string unexpected(std::string_view fault, std::string_view inside);

    Result<> expect(Kind kind, std::string_view expected);
    Result<> open(Kind kind, std::string_view expected);
    Result<bool> advance(char closer, std::string_view inside);
    Result<Json> read_any_number(std::string_view expected);
    Result<std::string_view> scan_string();
    Result<> decode_escape();
    Result<char32_t> read_escaped_code_point();
    Result<char32_t> read_hex_quad();

    std::string_view text_;
    std::size_t position_ = 0;
    int depth_left_;
    bool just_opened_ = false;
    std::string unescaped_;
};

}  // namespace orva
