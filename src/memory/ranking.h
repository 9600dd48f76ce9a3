#pragma once

// The one order in which searches of memories, code and earlier conversations answer: the closest first, and
// among equals the first found. Pure, and for any thread.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace orva {

/// How well a memory answers a query; the greater, the better. A memory that matches the query better comes
/// first whatever its own score, which orders only those that match alike: a score starts at 1 for what the
/// agent saves and rises with each hit, so it says nothing of what is asked.
struct Closeness {
    float similarity = 0;  ///< To the query: the memory's relevance.
    float score = 0;       ///< The memory's own.

    auto operator<=>(const Closeness&) const = default;
};

/// Keeps the `limit` items with the greatest `key`, the greatest first. Equal ones stay in their order.
template <class T, class Key>
void keep_best(std::vector<T>& items, std::size_t limit, Key key) {
    std::vector<T*> places;
    places.reserve(items.size());
    for (T& item : items) places.push_back(&item);

    const auto comes_first = [&](const T* left, const T* right) {
        const auto order = std::invoke(key, *left) <=> std::invoke(key, *right);
        return order == 0 ? left < right : order > 0;
    };
    const auto best_end = places.begin() + static_cast<std::ptrdiff_t>(std::min(limit, places.size()));
    std::partial_sort(places.begin(), best_end, places.end(), comes_first);

    std::vector<T> best;
    for (T* item : std::span(places.begin(), best_end)) best.push_back(std::move(*item));
    items = std::move(best);
}

}  // namespace orva
