#include "memory/memory_entry.h"

#include <array>

#include "support/random.h"
#include "support/text.h"
#include "support/time.h"

namespace orva {

std::uint64_t timestamp_seconds(std::uint64_t timestamp) {
    return timestamp_milliseconds(timestamp) / 1000;
}

std::uint64_t timestamp_milliseconds(std::uint64_t timestamp) {
    return timestamp > largest_timestamp_in_seconds ? timestamp : timestamp * 1000;
}

Result<MemoryEntry> new_memory_entry(MemoryDraft draft) {
    if (is_blank(draft.content)) return fail("El campo 'content' no puede estar vacío");
    const auto kind = parse_enum<MemoryKind>(to_ascii_lower(draft.kind.value_or("semantic")));
    if (!kind) return fail("kind inválido: '{}' (semantic|episodic|procedural|code)", *draft.kind);
    return MemoryEntry{.id = new_uuid(),
                       .kind = *kind,
                       .content = std::string(trim(draft.content)),
                       .metadata = std::move(draft.metadata),
                       .timestamp = unix_milliseconds(),
                       .owner = std::move(draft.owner)};
}

std::string_view display_name(MemoryKind kind) {
    constexpr std::array names{"Episodic", "Semantic", "Procedural", "Code"};
    return names[static_cast<std::size_t>(kind)];
}

}  // namespace orva
