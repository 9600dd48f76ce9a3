#include "memory/memory_backend.h"

#include <iterator>

#include "memory/ranking.h"

namespace orva {

Task<std::vector<ScoredMemory>> recall_from_backends(MemoryBackends backends, RecallQuery query) {
    std::vector<ScoredMemory> merged;
    for (const auto& backend : backends) {
        auto recalled = co_await backend->recall(query);
        if (recalled) std::ranges::move(*recalled, std::back_inserter(merged));
    }
    keep_best(merged, query.limit,
              [](const ScoredMemory& memory) { return Closeness{memory.relevance, memory.entry.score}; });
    co_return merged;
}

}  // namespace orva
