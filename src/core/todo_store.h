#pragma once

// Belongs to the event loop.

#include <chrono>
#include <map>
#include <string>

#include "async/task.h"
#include "support/json.h"

namespace orva {

/// The task list that each session's agent wrote last. A list is forgotten six hours after its writing.
class TodoStore {
public:
    void replace(const std::string& session_id, Json::array_t todos, Clock::time_point now = Clock::now());

    /// Empty when the session has none.
    [[nodiscard]] Json::array_t get(const std::string& session_id, Clock::time_point now = Clock::now());

    void forget(const std::string& session_id) { entries_.erase(session_id); }

private:
    struct TodoEntry {
        Json::array_t todos;
        Clock::time_point updated_at;
    };

    void evict(Clock::time_point now);

    std::map<std::string, TodoEntry> entries_;
};

}  // namespace orva
