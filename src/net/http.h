#pragma once

// The words of HTTP that the server and the client share: methods, statuses and header fields. Plain
// values, safe from any thread.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva {

/// `Other` stands for every method that nothing here routes or sends.
enum class Method { Get, Head, Post, Put, Patch, Delete, Options, Other };

/// The name on the wire, such as "GET".
std::string_view method_name(Method method);
Method parse_method(std::string_view name);

/// Whether `c` may stand in a method or a header's name.
bool is_token_character(char c);

/// "Not Found" for 404; empty for a status that has no registered phrase.
std::string_view reason_phrase(int status);

struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

/// Header fields in the order in which they were added. Names compare without regard to case.
class Headers {
public:
    Headers() = default;
    Headers(std::initializer_list<Header> headers) : headers_(headers) {}

    /// The value of the first field of that name. The view lasts until the next change.
    std::optional<std::string_view> find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }

    /// Like `find`, but a value with anything but visible ASCII, blanks and tabs counts as absent.
    std::optional<std::string_view> find_ascii(std::string_view name) const;

    /// Appends a field, keeping those of the same name.
    void add(std::string name, std::string value);
    /// Replaces every field of that name.
    void set(std::string name, std::string value);
    void remove(std::string_view name);

    auto begin() const { return headers_.begin(); }
    auto end() const { return headers_.end(); }

private:
    std::vector<Header> headers_;
};

/// What follows "Bearer " in the first "Authorization" field, untrimmed and possibly empty.
std::optional<std::string_view> bearer_token(const Headers& headers [[clang::lifetimebound]]);

/// Whether the field can be written without changing the message around it: the name is a token and the
/// value has no control character but tabs.
bool is_well_formed(const Header& header);

}  // namespace orva
