#pragma once

// Backends are called on the event loop. Calls may overlap.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "memory/memory_entry.h"
#include "support/result.h"

namespace orva {

/// Formats as "[Memory:context] message".
struct MemoryError {
    std::string context;  ///< The step that failed.
    std::string message;
};

template <class T = void>
using MemoryResult = Result<T, MemoryError>;

struct RecallQuery {
    std::string text;
    std::optional<std::string> owner;  ///< Only this owner's memories, and those that have no owner.
    std::size_t limit = 10;
    float min_relevance = 0;
    std::optional<MemoryKind> kind;
    bool without_guests = false;  ///< Leaves out what guests have stored.
};

/// A store of long-term memories.
class MemoryBackend {
public:
    virtual ~MemoryBackend() = default;

    [[nodiscard]] virtual std::string_view name() const = 0;

    /// Replaces a memory with the same id. An entry without an embedding gets that of its content.
    virtual Task<MemoryResult<>> store(MemoryEntry entry) = 0;

    /// The most relevant memories first; see `Closeness` for the order.
    virtual Task<MemoryResult<std::vector<ScoredMemory>>> recall(RecallQuery query) = 0;

    /// Yields whether there was such a memory. An unknown id is no error.
    virtual Task<MemoryResult<bool>> forget(std::string id) = 0;
};

using MemoryBackends = std::vector<std::shared_ptr<MemoryBackend>>;

/// The best that the backends recall together. One that fails adds nothing.
Task<std::vector<ScoredMemory>> recall_from_backends(MemoryBackends backends, RecallQuery query);

}  // namespace orva

template <>
struct fmt::formatter<orva::MemoryError> : fmt::formatter<std::string_view> {
    auto format(const orva::MemoryError& error, fmt::format_context& context) const {
        return fmt::format_to(context.out(), "[Memory:{}] {}", error.context, error.message);
    }
};
