#pragma once

// Earlier conversations, which another program indexes, as the agent is reminded of them before each prompt.
// Loop thread only; the file is read on the blocking pool, one reading at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/serial_queue.h"
#include "async/task.h"
#include "platform/path.h"

namespace orva {

/// `index.db` in ORVA_INDEX_DIR, else in `.orva/conversations` of the home folder.
[[nodiscard]] Path index_db_path();

/// A fragment of an earlier conversation.
struct ChunkRecord {
    std::string session_id;
    std::string session_title;
    std::string directory;
    std::string role;
    std::int64_t created_at = 0;  ///< Unix milliseconds.
    std::string content;
};

struct IndexHit {
    ChunkRecord chunk;
    float score = 0;
};

/// Which sessions' fragments may be recalled. The default leaves none out.
struct RecallScope {
    std::set<std::string> sessions;
    bool only_these = false;  ///< Else all but these.

    [[nodiscard]] bool admits(const std::string& session_id) const {
        return sessions.contains(session_id) == only_these;
    }
    [[nodiscard]] bool admits_all() const { return sessions.empty() && !only_these; }
};

struct IndexStatistics {
    std::uint64_t fragments = 0;
    std::uint64_t conversations = 0;
    std::optional<std::int64_t> last_activity;  ///< Unix milliseconds.
};

/// Reads the index of earlier conversations, which another program writes. The daemon has one.
///
/// Called on the event loop; the calls take turns on the blocking pool. The first call opens the file,
/// creating it when it is missing; if that fails the index stays empty for good. A failed reading yields
/// what an empty index would.
class ConversationIndex {
public:
    explicit ConversationIndex(Path path = index_db_path(), Duration statistics_lifetime = 60s);

    Task<std::uint64_t> count_chunks();

    /// As they were at most `statistics_lifetime` ago.
    Task<IndexStatistics> statistics();

    /// The `limit` fragments of `scope` most like `query`, the best first. All rows are kept in memory, and
    /// read again when their number has changed.
    Task<std::vector<IndexHit>> search(std::string query, std::size_t limit, RecallScope scope = {});

    /// How the session of `scope` with the newest fragment ended: its last `limit` fragments, the oldest
    /// first.
    Task<std::vector<ChunkRecord>> recent_session_chunks(std::size_t limit, RecallScope scope = {});

private:
    class Reader;

    /// Yields the value of `job(reader)`, or the empty value after a failure.
    template <class T, class Job>
    Task<T> read(Job job);

    std::shared_ptr<Reader> reader_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
    Duration statistics_lifetime_;
    IndexStatistics statistics_;
    Deadline statistics_expiry_ = Deadline::min();
};

}  // namespace orva
