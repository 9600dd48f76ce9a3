#pragma once

// The long-term memory that lasts over restarts, in `memory.db`, and the opening of that file. Loop thread
// only; the statements themselves run on the blocking pool.

#include <cstdint>
#include <map>

#include "memory/memory_backend.h"
#include "platform/path.h"
#include "storage/database.h"
#include "support/json.h"

namespace orva {

/// The memories in `memory.db`. Called on the event loop; the statements run on the blocking pool, in the
/// order of the calls. One row that cannot be read fails the whole reading.
class SqliteMemoryBackend final : public MemoryBackend {
public:
    explicit SqliteMemoryBackend(sqlite::Connection connection) : database_(std::move(connection)) {}

    [[nodiscard]] std::string_view name() const override { return "sqlite"; }
    Task<MemoryResult<>> store(MemoryEntry entry) override;
    Task<MemoryResult<std::vector<ScoredMemory>>> recall(RecallQuery query) override;
    Task<MemoryResult<bool>> forget(std::string id) override;

    /// `store`, but where a memory of the same id is stored, `inherit` first gives `entry` what it keeps of
    /// that one, which nobody can change in between.
    Task<MemoryResult<>> store_over(MemoryEntry entry, Inheritance inherit);

    /// Every memory, in ascending order of the raw `timestamp`.
    Task<MemoryResult<std::vector<MemoryEntry>>> list_all();

    /// The memories that `owner` may see and delete, in the order of `list_all`. With an owner, only those
    /// stored under it: neither the shared ones nor those of others. Without one, all of them.
    Task<MemoryResult<std::vector<MemoryEntry>>> list_visible_to(std::optional<std::string> owner);

    /// Forgets a memory that `owner` may see, as `list_visible_to` decides. Yields false, and forgets
    /// nothing, when there is no such memory or it is not the owner's.
    Task<MemoryResult<bool>> forget_visible(std::string id, std::optional<std::string> owner);

    /// The newest first, whatever the units of their timestamps.
    Task<MemoryResult<std::vector<MemoryEntry>>> recent(std::size_t limit);

    /// The highest scores first, of one kind or of all.
    Task<MemoryResult<std::vector<MemoryEntry>>> top(std::optional<MemoryKind> kind, std::size_t limit);

    /// The memories whose content holds `text` literally, in any letter case; the highest scores first.
    Task<MemoryResult<std::vector<MemoryEntry>>> search(std::string text, std::size_t limit);

    /// Raises a memory's score by 0.1. Yields the new score, or nothing for an unknown id.
    Task<MemoryResult<std::optional<float>>> record_hit(std::string id);

    /// An object with "total", "with_embedding", "avg_score" and "by_kind".
    Task<MemoryResult<Json>> metrics();

private:
    Database database_;
};

/// Creates the folder, the file and the table where they are missing, and upgrades an older table.
Task<Result<std::shared_ptr<SqliteMemoryBackend>>> open_memory_db(Path path);

}  // namespace orva
