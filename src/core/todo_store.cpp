#include "core/todo_store.h"

namespace orva {

void TodoStore::replace(const std::string& session_id, Json::array_t todos, Clock::time_point now) {
    evict(now);
    entries_[session_id] = {std::move(todos), now};
}

Json::array_t TodoStore::get(const std::string& session_id, Clock::time_point now) {
    evict(now);
    const auto found = entries_.find(session_id);
    return found == entries_.end() ? Json::array_t() : found->second.todos;
}

void TodoStore::evict(Clock::time_point now) {
    constexpr auto lifetime = 6h;
    std::erase_if(entries_, [&](const auto& entry) { return now - entry.second.updated_at >= lifetime; });
}

}  // namespace orva
