#pragma once

#include "support/fields.h"

namespace orva {

/// What a long-term memory is about. `enum_name` and `parse_enum` convert it to and from its text.
enum class MemoryKind { Episodic, Semantic, Procedural, Code };

constexpr auto names_of(Tag<MemoryKind>) {
    using enum MemoryKind;
    return enum_names<MemoryKind>(
        {{Episodic, "episodic"}, {Semantic, "semantic"}, {Procedural, "procedural"}, {Code, "code"}});
}

}  // namespace orva
