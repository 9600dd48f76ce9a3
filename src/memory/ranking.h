#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <functional>
#include <vector>

namespace orva {

/// How well a memory answers a query; the greater, the better. Fresh memories share one score that no
/// similarity exceeds, so among equal relevances the similarity must decide.
struct Closeness {
    float relevance = 0;  ///< The larger of the memory's score and its similarity.
    float similarity = 0;

    static Closeness of(float score, float similarity) { return {std::max(score, similarity), similarity}; }

    auto operator<=>(const Closeness&) const = default;
};

/// Keeps the `limit` items with the greatest `key`, the greatest first. Equal ones stay in their order.
template <class T, class Key>
void keep_best(std::vector<T>& items, std::size_t limit, Key key) {
    std::stable_sort(items.begin(), items.end(), [&](const T& left, const T& right) {
        return std::invoke(key, left) > std::invoke(key, right);
    });
    if (items.size() > limit) items.erase(items.begin() + static_cast<std::ptrdiff_t>(limit), items.end());
}

}  // namespace orva
