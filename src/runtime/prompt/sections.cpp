#include "runtime/prompt/sections.h"

namespace orva {

std::string join_sections(std::initializer_list<std::string_view> sections) {
    std::string joined;
    for (const std::string_view section : sections) {
        if (!joined.empty() && !section.empty()) joined += "\n\n";
        joined += section;
    }
    return joined;
}

}  // namespace orva
