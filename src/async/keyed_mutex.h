#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "async/mutex.h"

namespace orva {

/// An `AsyncMutex` for each key, which lasts while a task holds it or waits for it. Loop thread only.
class KeyedMutex {
public:
    /// The turns of all the keys asked for. May outlive the `KeyedMutex`.
    class [[nodiscard]] Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() = default;

    private:
        friend class KeyedMutex;
        Guard() = default;

        struct Turn {
            std::shared_ptr<AsyncMutex> mutex;
            AsyncMutex::Guard guard;
        };
        std::vector<Turn> turns_;
    };

    KeyedMutex();
    KeyedMutex(const KeyedMutex&) = delete;
    KeyedMutex& operator=(const KeyedMutex&) = delete;

    /// Keys are taken in one order whatever the order given, so that tasks that take several never wait
    /// for each other in a circle; a key given twice is taken once, and no key at all at once.
    Task<Guard> lock(std::vector<std::string> keys);

private:
    using Mutexes = std::map<std::string, std::weak_ptr<AsyncMutex>, std::less<>>;

    std::shared_ptr<AsyncMutex> mutex_of(const std::string& key);

    std::shared_ptr<Mutexes> mutexes_;
};

}  // namespace orva
