#include "learning/skill.h"

#include "fuzz/target.h"

namespace orva {

void fuzz(std::string_view bytes) {
    if (const auto skill = parse_skill(decode_lossy(bytes))) {
        require(is_valid_utf8(skill->name) && !contains(skill->name, '\n'));
    }
}

}  // namespace orva
