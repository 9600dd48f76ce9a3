#pragma once

#include <cstdint>
#include <memory>

#include "async/task.h"

namespace orva {

/// Lets tasks take turns, in the order they asked, at work that spans a `co_await`:
/// `const auto turn = co_await mutex.lock();`. Loop thread only. A guard may outlive the mutex.
class AsyncMutex {
    struct Queue;

public:
    /// A place in the queue, and at its head the lock itself.
    class [[nodiscard]] Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard();

    private:
        friend class AsyncMutex;
        explicit Guard(std::shared_ptr<Queue> queue);

        std::shared_ptr<Queue> queue_;
        std::uint64_t ticket_;
    };

    AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    Task<Guard> lock();

private:
    std::shared_ptr<Queue> queue_;
};

}  // namespace orva
