/*
 * Declares the blocking operations on the memory table. Each works on a connection that the caller
 * lends for the length of the call, and reports failure as a `MemoryError` in its result.
 */
#pragma once

// The statements behind `SqliteMemoryBackend`, which states what each does. All of them block.

#include "memory/memory_backend.h"
#include "storage/sqlite.h"
#include "support/json.h"

namespace orva::memory_table {

using Entries = std::vector<MemoryEntry>;

MemoryResult<> store(sqlite::Connection& connection, const MemoryEntry& entry);
// Takes `entry` by value because `inherit` alters it, with the stored memory at hand, before it is
// written.
MemoryResult<> store_over(sqlite::Connection& connection, MemoryEntry entry, const Inheritance& inherit);
MemoryResult<bool> forget(sqlite::Connection& connection, std::string_view id);
MemoryResult<std::optional<float>> record_hit(sqlite::Connection& connection, std::string_view id);

MemoryResult<std::vector<ScoredMemory>> recall(sqlite::Connection& connection, const RecallQuery& query);
MemoryResult<Entries> list_all(sqlite::Connection& connection);
MemoryResult<Entries> list_visible_to(sqlite::Connection& connection,
                                      const std::optional<std::string>& owner);
// Finds the memory in what `list_visible_to` yields, so the two agree on what an owner may touch.
MemoryResult<bool> forget_visible(sqlite::Connection& connection, std::string_view id,
                                  const std::optional<std::string>& owner);
MemoryResult<Entries> recent(sqlite::Connection& connection, std::size_t limit);
MemoryResult<Entries> top(sqlite::Connection& connection, std::optional<MemoryKind> kind, std::size_t limit);
MemoryResult<Entries> search(sqlite::Connection& connection, std::string_view text, std::size_t limit);
MemoryResult<Json> metrics(sqlite::Connection& connection);

}  // namespace orva::memory_table
