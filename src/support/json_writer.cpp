/*
 * Appends JSON to one string as the calls come in. Every value and key first passes `begin_value`,
 * which decides on the comma and line break from `depth_`, `container_empty_` and `after_key_`.
 * Nothing checks the order of calls: the caller must pair each begin with its end and follow each
 * key with one value.
 */
#include "support/json_writer.h"

#include <cmath>
#include <utility>

#include "support/json_string.h"
#include "support/utf8.h"

namespace orva {
namespace {

void append_escape(std::string& text, char c) {
    switch (c) {
    case '"': text += "\\\""; break;
    case '\\': text += "\\\\"; break;
    case '\b': text += "\\b"; break;
    case '\t': text += "\\t"; break;
    case '\n': text += "\\n"; break;
    case '\f': text += "\\f"; break;
    case '\r': text += "\\r"; break;
    default: text += fmt::format("\\u{:04x}", static_cast<int>(c));
    }
}

void append_quoted(std::string& text, std::string_view value) {
    // Must come before the opening quotation mark is written, since the call starts over with the
    // repaired text.
    if (!is_valid_utf8(value)) return append_quoted(text, decode_lossy(value));
    text += '"';
    while (true) {
        const std::size_t size = detail::unescaped_size(value);
        text += value.substr(0, size);
        if (size == value.size()) break;
        append_escape(text, value[size]);
        // Drops the run and the escaped character: for a"b the first pass writes a\" and leaves b.
        value.remove_prefix(size + 1);
    }
    text += '"';
}

// A template so that a float keeps its own shortest digits: 0.1f gives "0.1", where widening to
// double would give "0.10000000149011612".
template <class Float>
std::string float_text(Float value) {
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(value)) return "null";
    std::string text = fmt::to_string(value);
    // Keeps a whole number recognizable as a float when read back: 3 becomes "3.0", while "1e+20"
    // stays.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

void JsonWriter::null() {
    begin_value();
    text_ += "null";
}

void JsonWriter::boolean(bool value) {
    begin_value();
    text_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value) {
    begin_value();
    text_ += fmt::format_int(value).c_str();
}

void JsonWriter::integer(std::uint64_t value) {
    begin_value();
    text_ += fmt::format_int(value).c_str();
}

void JsonWriter::number(double value) {
    begin_value();
    text_ += float_text(value);
}

void JsonWriter::number(float value) {
    begin_value();
    text_ += float_text(value);
}

void JsonWriter::string(std::string_view value) {
    begin_value();
    append_quoted(text_, value);
}

void JsonWriter::value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean: return boolean(value.get<bool>());
    case Json::value_t::number_integer: return integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return integer(value.get<std::uint64_t>());
    case Json::value_t::number_float: return number(value.get<double>());
    case Json::value_t::string: return string(value.get_ref<const std::string&>());
    case Json::value_t::array:
        begin_array();
        for (const Json& item : elements(value)) this->value(item);
        return end_array();
    case Json::value_t::object:
        begin_object();
        for (const auto& [name, item] : value.get_ref<const Json::object_t&>()) {
            key(name);
            this->value(item);
        }
        return end_object();
    default: return null();
    }
}

void JsonWriter::begin_array() {
    open('[');
}

void JsonWriter::end_array() {
    close(']');
}

void JsonWriter::begin_object() {
    open('{');
}

void JsonWriter::key(std::string_view name) {
    string(name);
    text_ += style_ == Style::Pretty ? ": " : ":";
    // Set only after `string`, whose own `begin_value` would otherwise use it up and leave out the
    // comma before the key.
    after_key_ = true;
}

void JsonWriter::end_object() {
    close('}');
}

void JsonWriter::begin_value() {
    if (std::exchange(after_key_, false) || depth_ == 0) return;
    // One flag is enough for all depths: once an inner container closes, the outer one holds at
    // least that entry, and `close` leaves the flag false.
    if (!std::exchange(container_empty_, false)) text_ += ',';
    break_line();
}

void JsonWriter::open(char bracket) {
    begin_value();
    text_ += bracket;
    ++depth_;
    container_empty_ = true;
}

void JsonWriter::close(char bracket) {
    // Lowered first, so that the closing bracket lines up with the line that opened it. An empty
    // container gets no line break and stays "[]".
    --depth_;
    if (!std::exchange(container_empty_, false)) break_line();
    text_ += bracket;
}

void JsonWriter::break_line() {
    if (style_ != Style::Pretty) return;
    text_ += '\n';
    text_.append(2 * depth_, ' ');
}

}  // namespace orva
