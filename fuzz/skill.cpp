#include "learning/skill.h"

#include "fuzz/target.h"
#include "learning/front_matter.h"

namespace orva {

void fuzz(std::string_view bytes) {
    const std::string text = decode_lossy(bytes);
    if (const auto skill = parse_skill(text)) {
        require(is_valid_utf8(skill->name) && !contains(skill->name, '\n'));
    }
    if (const auto description = read_front_matter(text).value("description")) {
        require(is_valid_utf8(*description));
    }
}

}  // namespace orva
