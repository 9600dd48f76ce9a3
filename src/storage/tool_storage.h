#pragma once

// Belongs to the event loop.

#include <memory>

#include "async/task.h"
#include "storage/session_storage.h"

namespace orva {

/// The store that the agent's tools use: the daemon's own, or, when the daemon runs without one, the default
/// `sessions.db`, opened on first demand. Copies share that fallback.
class ToolStorage {
public:
    /// `daemon_store` is null in memory-only mode.
    explicit ToolStorage(std::shared_ptr<SessionStorage> daemon_store = nullptr);

    /// Null when the fallback could not be opened; that is tried only once.
    Task<std::shared_ptr<SessionStorage>> get() const;

private:
    struct Fallback;

    std::shared_ptr<SessionStorage> daemon_store_;
    std::shared_ptr<Fallback> fallback_;
};

}  // namespace orva
