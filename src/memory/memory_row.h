#pragma once

// How a stored row of `memory.db` is read back into a memory, for the statements behind
// `SqliteMemoryBackend`, which run on the blocking pool.

#include <cstdint>
#include <optional>
#include <string_view>

#include "memory/memory_entry.h"
#include "storage/sqlite.h"

namespace orva {

/// A row of `memory_entries` as it is stored. Its texts last until the statement's next step.
struct MemoryRow {
    /// What `read` expects a statement to begin with.
    static constexpr std::string_view select =
        "SELECT id, kind, content, metadata_json, timestamp, score, embedding, owner, rowid "
        "FROM memory_entries ";

    /// Fails for a column of the wrong type, a negative timestamp and text that is not UTF-8.
    static sqlite::Result<MemoryRow> read(const sqlite::Statement& statement);

    /// An unknown kind reads as episodic; unreadable metadata or embedding as none.
    [[nodiscard]] MemoryEntry to_entry() const;

    std::string_view id;
    std::string_view kind;
    std::string_view content;
    std::string_view metadata_json;
    std::int64_t timestamp = 0;
    double score = 0;
    std::string_view embedding;
    std::optional<std::string_view> owner;
    std::int64_t rowid = 0;
};

/// Reads a JSON array of numbers into `embedding`, whose memory it reuses. Other text leaves it empty.
void parse_embedding(std::string_view text, Embedding& embedding);

}  // namespace orva
