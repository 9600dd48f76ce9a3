#pragma once

// Long-term memories as the services, the memory tool and the HTTP API hand them about, and how a caller's
// draft becomes one. Plain values.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/memory_kind.h"
#include "memory/embedder.h"
#include "support/result.h"

namespace orva {

/// The owner of the memories that guests store.
inline constexpr std::string_view guest_memory_owner = "guest";

/// One long-term memory.
struct MemoryEntry {
    std::string id;
    MemoryKind kind = MemoryKind::Episodic;
    std::string content;
    std::map<std::string, std::string> metadata;
    std::uint64_t timestamp = 0;  ///< In its writer's unit: read it through `timestamp_seconds`.
    float score = 0;
    std::optional<Embedding> embedding;
    std::optional<std::string> owner;  ///< A user's bare fingerprint, or `guest_memory_owner`.

    bool operator==(const MemoryEntry&) const = default;
};

/// Gives a memory (the second) what it keeps of the stored one of the same id (the first) that it replaces.
/// Called on the blocking pool.
using Inheritance = std::function<void(const MemoryEntry& stored, MemoryEntry& entry)>;

/// What a caller asks to remember.
struct MemoryDraft {
    std::string content;
    std::optional<std::string> kind;  ///< A kind's name in any letter case; "semantic" when missing.
    std::map<std::string, std::string> metadata;
    std::optional<std::string> owner;
};

/// A new memory of the draft: a fresh id, its content trimmed, stamped now in Unix milliseconds. Fails, with
/// the text to show the caller, on a blank content or an unknown kind, in that order.
[[nodiscard]] Result<MemoryEntry> new_memory_entry(MemoryDraft draft);

struct ScoredMemory {
    MemoryEntry entry;
    float relevance = 0;  ///< From a recall, the similarity to what was asked; elsewhere the own score.
};

inline constexpr std::uint64_t largest_timestamp_in_seconds = 1'000'000'000'000;

/// The memory tool counts Unix seconds and the HTTP API milliseconds; the size of the number tells which.
[[nodiscard]] std::uint64_t timestamp_seconds(std::uint64_t timestamp);
[[nodiscard]] std::uint64_t timestamp_milliseconds(std::uint64_t timestamp);

/// "Episodic", "Semantic", "Procedural" or "Code", as listings show a kind.
[[nodiscard]] std::string_view display_name(MemoryKind kind);

}  // namespace orva
