#pragma once

// How the parts of a system prompt are put together, so that an empty part leaves no gap. Pure.

#include <initializer_list>
#include <string>
#include <string_view>

namespace orva {

/// The sections that are not empty, with an empty line between them.
[[nodiscard]] std::string join_sections(std::initializer_list<std::string_view> sections);

/// The heading with one line for each item below it; empty when there are no items.
template <class Items, class MakeLine>
[[nodiscard]] std::string list_section(std::string_view heading, const Items& items, MakeLine make_line) {
    if (std::empty(items)) return {};
    std::string section(heading);
    for (const auto& item : items) section.append("\n").append(make_line(item));
    return section;
}

}  // namespace orva
