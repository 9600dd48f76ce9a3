#pragma once

// The writing half of typed JSON, on which `support/record.h` and `support/json.h` are built. Other code
// uses it in the `write_json` of a type that has a form of its own, or to write a long document in order.

#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.h"

namespace orva {

/// Builds JSON text in the order of the calls, placing the commas and the indentation.
class JsonWriter {
public:
    enum class Style { Compact, Pretty };

    explicit JsonWriter(Style style = Style::Compact) : style_(style) {}

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void integer(std::uint64_t value);
    void number(double value);
    void number(float value);
    void string(std::string_view value);
    void value(const Json& value);

    void begin_array();
    void end_array();

    void begin_object();
    /// To be followed by the member's value.
    void key(std::string_view name);
    void end_object();

    std::string take() && { return std::move(text_); }

private:
    void begin_value();
    void open(char bracket);
    void close(char bracket);
    void break_line();

    std::string text_;
    Style style_;
    std::size_t depth_ = 0;
    bool container_empty_ = true;
    bool after_key_ = false;
};

}  // namespace orva
