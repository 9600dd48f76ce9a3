/*
 * Maps each key to a mutex that is held weakly, so that the guards and waiters alone keep it alive
 * and its deleter removes the entry.
 */
#include "async/keyed_mutex.h"

#include <algorithm>

namespace orva {

KeyedMutex::KeyedMutex() : mutexes_(std::make_shared<Mutexes>()) {}

std::shared_ptr<AsyncMutex> KeyedMutex::mutex_of(const std::string& key) {
    std::weak_ptr<AsyncMutex>& known = (*mutexes_)[key];
    if (auto mutex = known.lock()) return mutex;

    // The last task to let go of a key takes its entry away.
    const auto forget = [mutexes = std::weak_ptr(mutexes_), key](AsyncMutex* mutex) {
        delete mutex;
        // The deleter holds the map weakly, since a guard may outlive the `KeyedMutex`.
        const auto still = mutexes.lock();
        if (!still) return;
        const auto entry = still->find(key);
        if (entry != still->end() && entry->second.expired()) still->erase(entry);
    };
    std::shared_ptr<AsyncMutex> mutex(new AsyncMutex, forget);
    known = mutex;
    return mutex;
}

Task<KeyedMutex::Guard> KeyedMutex::lock(std::vector<std::string> keys) {
    // Sorting gives the common order and lets `unique` find repeats: b, a, b becomes a, b.
    std::ranges::sort(keys);
    const auto repeated = std::ranges::unique(keys);
    keys.erase(repeated.begin(), repeated.end());

    // If a later wait is cancelled, unwinding this releases the keys already taken.
    Guard held;
    for (const std::string& key : keys) {
        std::shared_ptr<AsyncMutex> mutex = mutex_of(key);
        AsyncMutex::Guard guard = co_await mutex->lock();
        held.turns_.push_back({std::move(mutex), std::move(guard)});
    }
    co_return held;
}

}  // namespace orva
