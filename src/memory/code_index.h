#pragma once

// The index of source code that the agent searches by words, and the ranking that answers a search.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "async/serial_queue.h"
#include "async/task.h"
#include "core/index_snapshot.h"
#include "platform/path.h"

namespace orva {

struct ScoredChunk {
    Chunk chunk;
    float score = 0;
};

/// The `limit` chunks closest to `query`, the best first. Those without an embedding take no part.
[[nodiscard]] std::vector<ScoredChunk> cosine_rank(std::span<const float> query,
                                                   std::span<const Chunk> chunks, std::size_t limit);

struct IndexReport {
    std::size_t files = 0;         ///< Read by this call.
    std::size_t chunks = 0;        ///< Made of those files.
    std::size_t total_chunks = 0;  ///< In the whole index.
};

/// Finds pieces of source code by their words. The index is one file in a folder of its own, which every
/// daemon on the home shares. Called on the event loop; the calls take turns on the blocking pool. Errors
/// are for the model.
class CodeIndex {
public:
    explicit CodeIndex(const Path& folder);

    /// Indexes a file, or the source files below a folder, in place of what was known of them.
    Task<Result<IndexReport>> index(Path path);

    Task<Result<std::vector<ScoredChunk>>> search(std::string query, std::size_t limit);

private:
    class Store;

    std::shared_ptr<Store> store_;
    std::shared_ptr<SerialQueue> queue_ = std::make_shared<SerialQueue>();
};

}  // namespace orva
