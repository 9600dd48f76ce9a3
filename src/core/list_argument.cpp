/*
 * Accepts a list either way: the JSON array ["a", "b"] and the plain " a,b " both give "a,b".
 */
#include "core/list_argument.h"

#include "support/record.h"
#include "support/text.h"

namespace orva {

std::string parse_list_arg(std::string_view text) {
    const std::string_view trimmed = trim(text);
    const auto items = read_record<std::vector<std::string>>(trimmed);
    return items ? join(*items, ",") : std::string(trimmed);
}

}  // namespace orva
