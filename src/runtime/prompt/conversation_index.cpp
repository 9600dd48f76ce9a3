#include "runtime/prompt/conversation_index.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "async/blocking.h"
#include "memory/embedder.h"
#include "memory/ranking.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "storage/sqlite.h"
#include "support/log.h"
#include "support/time.h"

namespace orva {
namespace {

constexpr auto schema = R"(
    CREATE TABLE IF NOT EXISTS chunks (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        source TEXT NOT NULL,
        session_id TEXT NOT NULL,
        session_title TEXT NOT NULL DEFAULT '',
        directory TEXT NOT NULL DEFAULT '',
        agent TEXT NOT NULL DEFAULT '',
        role TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        seq INTEGER NOT NULL DEFAULT 0,
        content TEXT NOT NULL,
        embedding BLOB NOT NULL
    );
    CREATE UNIQUE INDEX IF NOT EXISTS idx_chunks_dedupe ON chunks(source, session_id, seq);
    CREATE INDEX IF NOT EXISTS idx_chunks_session ON chunks(session_id);
    CREATE INDEX IF NOT EXISTS idx_chunks_created ON chunks(created_at DESC);
    CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    PRAGMA journal_mode=WAL;
)";

/// One signed byte a dimension, where 127 stands for 1.
using QuantizedEmbedding = std::vector<std::int8_t>;
constexpr float quantized_one = 127;

QuantizedEmbedding quantize(const Embedding& embedding) {
    QuantizedEmbedding quantized(embedding.size());
    std::ranges::transform(embedding, quantized.begin(), [](float component) {
        return static_cast<std::int8_t>(std::round(std::clamp(component, -1.0F, 1.0F) * quantized_one));
    });
    return quantized;
}

float similarity(const QuantizedEmbedding& query, const QuantizedEmbedding& stored) {
    const auto shared = std::min(std::ssize(query), std::ssize(stored));
    const int dot = std::inner_product(query.begin(), query.begin() + shared, stored.begin(), 0);
    return static_cast<float>(dot) / (static_cast<float>(query.size()) * quantized_one * quantized_one);
}

sqlite::Result<sqlite::Connection> open_conversation_index(const Path& path) {
    // Should the folder be missing still, opening fails.
    (void)create_folders(path.parent_path());
    auto connection = TRY(sqlite::Connection::open(path));
    TRY(connection.set_busy_timeout(5s));
    TRY(connection.execute_script(schema));
    return connection;
}

sqlite::Result<ChunkRecord> read_chunk(const sqlite::Statement& row) {
    ChunkRecord chunk;
    TRY(row.read(chunk.session_id, chunk.session_title, chunk.directory, chunk.role, chunk.created_at,
                 chunk.content));
    return chunk;
}

bool is_debugging() {
    return get_env("ORVA_DEBUG") == "1";
}

}  // namespace

Path index_db_path() {
    if (const auto folder = get_env("ORVA_INDEX_DIR")) return to_path(*folder) / "index.db";
    // Unlike everywhere else HOME comes first: that is where the index's writer puts it.
    const Path home = get_env_path("HOME").value_or(profile_folder().value_or("."));
    return home / ".orva" / "conversations" / "index.db";
}

/// The connection and the rows in memory. Blocks, and is for one thread at a time.
class ConversationIndex::Reader {
public:
    explicit Reader(Path path) : path_(std::move(path)) {}

    sqlite::Result<std::uint64_t> count_chunks() { return count("SELECT COUNT(*) FROM chunks"); }

    sqlite::Result<IndexStatistics> statistics() {
        IndexStatistics statistics;
        statistics.fragments = TRY(count_chunks());
        statistics.conversations = TRY(count("SELECT COUNT(DISTINCT session_id) FROM chunks"));
        const auto last = TRY(recent_session_chunks(1));
        if (!last.empty()) statistics.last_activity = last.front().created_at;
        return statistics;
    }

    sqlite::Result<std::vector<IndexHit>> search(std::string_view text, std::size_t limit,
                                                 const RecallScope& scope) {
        const Stopwatch stopwatch;
        if (TRY(count_chunks()) != rows_.size()) TRY(load_rows());

        using Candidate = std::pair<const ChunkRecord*, float>;
        const QuantizedEmbedding wanted = quantize(embed_text_512(text));
        std::vector<Candidate> candidates;
        for (const Row& row : rows_) {
            if (scope.admits(row.chunk.session_id))
                candidates.emplace_back(&row.chunk, similarity(wanted, row.embedding));
        }
        keep_best(candidates, limit, &Candidate::second);

        std::vector<IndexHit> hits;
        for (const auto& [chunk, score] : candidates) hits.push_back({*chunk, score});
        if (is_debugging()) {
            log_error("index.search({:?}, k={}) → {} hits en {:.3f}ms", text, limit, hits.size(),
                      stopwatch.elapsed_seconds() * 1000);
        }
        return hits;
    }

    sqlite::Result<std::vector<ChunkRecord>> recent_session_chunks(std::size_t limit,
                                                                   const RecallScope& scope = {}) {
        const auto newest = TRY(newest_session(scope));
        if (!newest) return std::vector<ChunkRecord>();
        auto rows = TRY(query(R"(
            SELECT session_id, session_title, directory, role, created_at, content FROM chunks
            WHERE session_id = ?1 ORDER BY seq DESC LIMIT ?2)",
                              {*newest, limit}));
        std::vector<ChunkRecord> chunks;
        while (TRY(rows.step())) {
            if (auto chunk = read_chunk(rows)) chunks.push_back(*std::move(chunk));
        }
        std::ranges::reverse(chunks);
        return chunks;
    }

private:
    struct Row {
        ChunkRecord chunk;
        QuantizedEmbedding embedding;
    };

    sqlite::Result<sqlite::Statement> query(std::string_view sql, sqlite::Parameters parameters = {}) {
        if (!connection_) connection_.emplace(open_conversation_index(path_));
        return connection_->and_then([&](sqlite::Connection& open) { return open.query(sql, parameters); });
    }

    /// The session of `scope` whose fragment is the newest.
    sqlite::Result<std::optional<std::string>> newest_session(const RecallScope& scope) {
        auto sessions =
            TRY(query(scope.admits_all() ? "SELECT session_id FROM chunks ORDER BY created_at DESC LIMIT 1"
                                         : "SELECT session_id FROM chunks GROUP BY session_id "
                                           "ORDER BY MAX(created_at) DESC"));
        while (TRY(sessions.step())) {
            auto id = TRY(sessions.column<std::string>(0));
            if (scope.admits(id)) return id;
        }
        return std::nullopt;
    }

    sqlite::Result<std::uint64_t> count(std::string_view sql) {
        auto row = TRY(query(sql));
        TRY(row.step());
        return static_cast<std::uint64_t>(TRY(row.column<std::int64_t>(0)));
    }

    sqlite::Result<> load_rows() {
        auto stored = TRY(query(
            "SELECT session_id, session_title, directory, role, created_at, content, embedding FROM chunks"));
        std::vector<Row> rows;
        while (TRY(stored.step())) {
            const auto bytes = TRY(stored.column<sqlite::Blob>(6));
            Row& row = rows.emplace_back(TRY(read_chunk(stored)), QuantizedEmbedding(bytes.size()));
            std::ranges::transform(bytes, row.embedding.begin(), std::to_integer<std::int8_t>);
        }
        rows_ = std::move(rows);
        if (is_debugging()) log_error("index: snapshot cargado con {} filas", rows_.size());
        return {};
    }

    Path path_;
    /// The outcome of the one attempt to open.
    std::optional<sqlite::Result<sqlite::Connection>> connection_;
    std::vector<Row> rows_;
};

ConversationIndex::ConversationIndex(Path path, Duration statistics_lifetime)
    : reader_(std::make_shared<Reader>(std::move(path))), statistics_lifetime_(statistics_lifetime) {}

template <class T, class Job>
Task<T> ConversationIndex::read(Job job) {
    return blocking(
        [reader = reader_, job = std::move(job)] { return std::invoke(job, *reader).value_or(T{}); }, queue_);
}

Task<std::uint64_t> ConversationIndex::count_chunks() {
    return read<std::uint64_t>(&Reader::count_chunks);
}

Task<IndexStatistics> ConversationIndex::statistics() {
    if (Clock::now() >= statistics_expiry_) {
        statistics_ = co_await read<IndexStatistics>(&Reader::statistics);
        statistics_expiry_ = deadline_after(statistics_lifetime_);
    }
    co_return statistics_;
}

Task<std::vector<IndexHit>> ConversationIndex::search(std::string query, std::size_t limit,
                                                      RecallScope scope) {
    return read<std::vector<IndexHit>>([query = std::move(query), limit, scope = std::move(scope)](
                                           Reader& reader) { return reader.search(query, limit, scope); });
}

Task<std::vector<ChunkRecord>> ConversationIndex::recent_session_chunks(std::size_t limit,
                                                                        RecallScope scope) {
    return read<std::vector<ChunkRecord>>([limit, scope = std::move(scope)](Reader& reader) {
        return reader.recent_session_chunks(limit, scope);
    });
}

}  // namespace orva
