#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "async/task.h"
#include "support/time.h"

namespace orva::bench {

/// The smallest sample that `percent` of them do not exceed.
inline double percentile(std::vector<double> samples, double percent) {
    std::ranges::sort(samples);
    const auto rank =
        static_cast<std::size_t>(std::ceil(percent * static_cast<double>(samples.size()) / 100));
    return samples.at(std::max<std::size_t>(rank, 1) - 1);
}

inline double median(std::vector<double> samples) {
    return percentile(std::move(samples), 50);
}

/// The median time, in milliseconds, of `runs` calls of `work`, a plain function or one that gives a
/// `Task<>`.
template <class Work>
Task<double> median_milliseconds(int runs, Work work) {
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        const Stopwatch stopwatch;
        if constexpr (std::is_same_v<decltype(work()), Task<>>) {
            co_await work();
        } else {
            work();
        }
        samples.push_back(1000 * stopwatch.elapsed_seconds());
    }
    co_return median(std::move(samples));
}

}  // namespace orva::bench
