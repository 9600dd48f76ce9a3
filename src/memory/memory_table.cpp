/*
 * Builds and runs the SQL that stores, deletes, ranks and lists memories, and turns SQLite errors
 * into a `MemoryError` naming the step that failed. Lists, searches and recalls share one row
 * loop, which hands out texts that last until the next step, so its callbacks copy what they keep.
 * Recall goes over the table to rank it, then fetches the winners by rowid, both within one
 * transaction. An overwrite reads, merges and writes under a lock taken at its start. Nothing is
 * remembered between calls except in the database itself.
 */
#include "memory/memory_table.h"

#include <algorithm>
#include <utility>

#include "memory/memory_row.h"
#include "memory/ranking.h"
#include "support/record.h"
#include "support/text.h"

namespace orva::memory_table {
namespace {

using sqlite::Connection;

/// The contexts under which the steps of a reading fail.
struct Contexts {
    std::string_view prepare;
    std::string_view query;
    std::string_view row;
};

constexpr Contexts recall_contexts{"sqlite_recall_prepare", "sqlite_recall_query", "sqlite_recall_row"};
constexpr Contexts search_contexts{"sqlite_search", "sqlite_search_query", "sqlite_search_row"};
constexpr Contexts listing_contexts{"sqlite_top", "sqlite_top", "sqlite_top_row"};
constexpr Contexts store_contexts{"sqlite_store", "sqlite_store", "sqlite_store"};

template <class T>
MemoryResult<T> in_context(std::string_view context, sqlite::Result<T> result) {
    return std::move(result).map_error(
        [&](sqlite::Error error) { return MemoryError{std::string(context), std::move(error.message)}; });
}

// An absent kind binds as NULL, which the `?1 IS NULL` tests in the queries take to mean every
// kind.
std::optional<std::string_view> kind_text(std::optional<MemoryKind> kind) {
    return kind ? std::optional(enum_name(*kind)) : std::nullopt;
}

/// Shows `visit` each row that `clauses` select.
MemoryResult<> for_each_row(Connection& connection, const Contexts& contexts, std::string_view clauses,
                            sqlite::Parameters parameters, std::invocable<const MemoryRow&> auto visit) {
    const std::string sql = std::string(MemoryRow::select).append(clauses);
    auto rows = TRY(in_context(contexts.prepare, connection.query(sql, parameters)));
    while (TRY(in_context(contexts.query, rows.step()))) {
        // The first row that cannot be read ends the loop with an error, and callers then drop
        // what they have gathered. `visit` must not keep the row's string views, which the next
        // step invalidates.
        visit(TRY(in_context(contexts.row, MemoryRow::read(rows))));
    }
    return {};
}

MemoryResult<Entries> list(Connection& connection, std::string_view clauses, sqlite::Parameters parameters) {
    Entries entries;
    TRY(for_each_row(connection, listing_contexts, clauses, parameters,
                     [&](const MemoryRow& row) { entries.push_back(row.to_entry()); }));
    return entries;
}

// Small on purpose: a recall may admit the whole table, and full entries are built just for those
// that survive the ranking. The rowid identifies the row for the second reading.
struct Candidate {
    std::int64_t rowid = 0;
    Closeness closeness;
};

/// Judges every row that the query admits, keeping nothing of it but its place.
MemoryResult<std::vector<Candidate>> find_candidates(Connection& connection, const RecallQuery& query) {
    const Embedding wanted = embed_text_512(query.text);
    std::vector<Candidate> candidates;
    // Declared outside the callback so that its memory serves one row after another.
    Embedding stored;
    const auto judge = [&](const MemoryRow& row) {
        // A row without an owner is shared and differs from the guest owner, so it stays in.
        if (query.without_guests && row.owner == guest_memory_owner) return;
        parse_embedding(row.embedding, stored);
        const Closeness closeness{cosine_similarity(wanted, stored), static_cast<float>(row.score)};
        // The threshold looks at similarity alone: with `min_relevance` 0.3, a row at 0.2 is
        // dropped however high its score.
        if (closeness.similarity >= query.min_relevance) candidates.push_back({row.rowid, closeness});
    };
    TRY(for_each_row(connection, recall_contexts,
                     "WHERE (?1 IS NULL OR kind = ?1) AND (?2 IS NULL OR owner IS NULL OR owner = ?2)",
                     {kind_text(query.kind), query.owner}, judge));
    return candidates;
}

/// The memory stored under `id`, unless there is none or it cannot be read: a damaged one has nothing to
/// pass on, and is replaced whole, which is how a restore mends it.
MemoryResult<std::optional<MemoryEntry>> readable_entry(Connection& connection, std::string_view id) {
    const std::string sql = std::string(MemoryRow::select).append("WHERE id = ?1");
    auto rows = TRY(in_context(store_contexts.prepare, connection.query(sql, {id})));
    if (!TRY(in_context(store_contexts.query, rows.step()))) return std::nullopt;
    // Only a row that fails to decode counts as absent here. Errors in preparing or stepping the
    // statement have already been returned above, so a busy or broken database is not mistaken for
    // a missing memory.
    const auto row = MemoryRow::read(rows);
    return row ? std::optional(row->to_entry()) : std::nullopt;
}

// The addition happens inside SQLite, so two hits cannot overwrite each other's result: a score of
// 1.0 becomes 1.1, then 1.2. An unknown id updates no row, returns none and leaves the result
// empty.
sqlite::Result<std::optional<float>> raise_score(Connection& connection, std::string_view id) {
    auto raised = TRY(connection.query(
        "UPDATE memory_entries SET score = score + 0.1 WHERE id = ?1 RETURNING score", {id}));
    std::optional<float> score;
    // The change is committed, and can still fail, only at the last step.
    while (TRY(raised.step())) score = static_cast<float>(TRY(raised.column<double>(0)));
    return score;
}

sqlite::Result<Json> read_metrics(Connection& connection) {
    // AVG over an empty table is NULL, hence the IFNULL. A row whose kind is none of the four
    // counts in the total but under no kind, so the four may add up to less: with 10 rows, one of
    // them of an unknown kind, they make 9.
    auto figures = TRY(connection.query(R"(
        SELECT COUNT(*), COUNT(*) FILTER (WHERE embedding != '[]'), IFNULL(AVG(score), 0.0),
               COUNT(*) FILTER (WHERE kind = 'episodic'), COUNT(*) FILTER (WHERE kind = 'semantic'),
               COUNT(*) FILTER (WHERE kind = 'procedural'), COUNT(*) FILTER (WHERE kind = 'code')
        FROM memory_entries)"));
    std::int64_t total = 0, with_embedding = 0, episodic = 0, semantic = 0, procedural = 0, code = 0;
    double average = 0;
    // An aggregate without GROUP BY yields exactly one row, even for an empty table, so there is
    // no need to check that one came.
    TRY(figures.step());
    // The variables must stand in the order of the selected columns.
    TRY(figures.read(total, with_embedding, average, episodic, semantic, procedural, code));
    return Json{
        {"total", total},
        {"with_embedding", with_embedding},
        {"avg_score", average},
        {"by_kind",
         {{"episodic", episodic}, {"semantic", semantic}, {"procedural", procedural}, {"code", code}}},
    };
}

}  // namespace

MemoryResult<> store(Connection& connection, const MemoryEntry& entry) {
    constexpr auto context = "sqlite_store";
    // SQLite integers are signed with 64 bits. A timestamp of 9223372036854775808, one past the
    // largest, would wrap to a negative number, and `MemoryRow::read` rejects those.
    if (!std::in_range<std::int64_t>(entry.timestamp)) {
        return fail(MemoryError{context, "the timestamp is out of range"});
    }
    const std::string metadata = to_text(entry.metadata);
    // An entry that brings no embedding gets one computed from its content, by the same function
    // that recall applies to the query, so that the two can be compared.
    const std::string embedding = to_text(entry.embedding ? *entry.embedding : embed_text_512(entry.content));
    TRY(in_context(
        context, connection.execute("INSERT OR REPLACE INTO memory_entries "
                                    "(id, kind, content, metadata_json, timestamp, score, embedding, owner) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                    {entry.id, enum_name(entry.kind), entry.content, metadata,
                                     entry.timestamp, double{entry.score}, embedding, entry.owner})));
    return {};
}

MemoryResult<> store_over(Connection& connection, MemoryEntry entry, const Inheritance& inherit) {
    // Immediate takes the write lock before the reading, so no other connection can change the
    // stored memory between here and the commit. An error on the way returns before the commit.
    auto one_change = TRY(in_context(store_contexts.query, connection.begin(sqlite::Locking::Immediate)));
    if (const auto stored = TRY(readable_entry(connection, entry.id))) inherit(*stored, entry);
    TRY(store(connection, entry));
    return in_context(store_contexts.query, one_change.commit());
}

MemoryResult<bool> forget(Connection& connection, std::string_view id) {
    auto deleted = connection.execute("DELETE FROM memory_entries WHERE id = ?1", {id});
    // The id is the primary key, so the count is 0 or 1.
    return TRY(in_context("sqlite_forget", std::move(deleted))) > 0;
}

MemoryResult<std::optional<float>> record_hit(Connection& connection, std::string_view id) {
    return in_context("sqlite_record_hit", raise_score(connection, id));
}

MemoryResult<std::vector<ScoredMemory>> recall(Connection& connection, const RecallQuery& query) {
    // The winners are read a second time, and must be the same rows even if an import runs meanwhile.
    const auto one_state = TRY(in_context(recall_contexts.query, connection.begin()));
    auto candidates = TRY(find_candidates(connection, query));
    // Ranks by similarity, then by score: (0.8, 1.0) comes before (0.7, 5.0). The winners are
    // fetched below in this order, one query each, so the result needs no further sorting.
    keep_best(candidates, query.limit, &Candidate::closeness);

    std::vector<ScoredMemory> recalled;
    for (const Candidate& best : candidates) {
        const auto keep = [&](const MemoryRow& row) {
            recalled.push_back({row.to_entry(), best.closeness.similarity});
        };
        TRY(for_each_row(connection, recall_contexts, "WHERE rowid = ?1", {best.rowid}, keep));
    }
    return recalled;
}

MemoryResult<Entries> list_all(Connection& connection) {
    return list(connection, "ORDER BY timestamp ASC", {});
}

MemoryResult<Entries> list_visible_to(Connection& connection, const std::optional<std::string>& owner) {
    auto entries = TRY(list_all(connection));
    // Compares optionals, so a shared memory, which has no owner, differs from any given owner and
    // is removed as well.
    if (owner) std::erase_if(entries, [&](const MemoryEntry& entry) { return entry.owner != owner; });
    return entries;
}

MemoryResult<bool> forget_visible(Connection& connection, std::string_view id,
                                  const std::optional<std::string>& owner) {
    // Reads the whole list first: one unreadable row anywhere fails the call before anything is
    // deleted.
    const auto visible = TRY(list_visible_to(connection, owner));
    if (std::ranges::find(visible, id, &MemoryEntry::id) == visible.end()) return false;
    TRY(forget(connection, id));
    return true;
}

MemoryResult<Entries> recent(Connection& connection, std::size_t limit) {
    // Timestamps may be in seconds or milliseconds. Those up to the limit count as seconds and are
    // multiplied by 1000 for the comparison, so 1700000000 in seconds ranks level with
    // 1700000000000. On a tie the greater rowid comes first. The entries keep their raw
    // timestamps.
    return list(connection,
                "ORDER BY IIF(timestamp > ?1, timestamp, timestamp * 1000) DESC, rowid DESC LIMIT ?2",
                {largest_timestamp_in_seconds, limit});
}

MemoryResult<Entries> top(Connection& connection, std::optional<MemoryKind> kind, std::size_t limit) {
    return list(connection, "WHERE ?1 IS NULL OR kind = ?1 ORDER BY score DESC LIMIT ?2",
                {kind_text(kind), limit});
}

MemoryResult<Entries> search(Connection& connection, std::string_view text, std::size_t limit) {
    // SQLite's own `lower` and `LIKE` know the case of ASCII letters only.
    const std::string wanted = to_lower(text);
    Entries found;
    TRY(for_each_row(connection, search_contexts, "ORDER BY score DESC", {}, [&](const MemoryRow& row) {
        // Rows arrive with the highest score first, so the first matches are the best. The loop
        // still reads the rest once `limit` is reached, and an unreadable row there fails the
        // search too.
        if (found.size() < limit && contains(to_lower(row.content), wanted)) found.push_back(row.to_entry());
    }));
    return found;
}

MemoryResult<Json> metrics(Connection& connection) {
    return in_context("sqlite_metrics", read_metrics(connection));
}

}  // namespace orva::memory_table
