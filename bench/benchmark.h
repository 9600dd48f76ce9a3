#pragma once

// Each file of this folder measures something beside a reference, in the same run, and registers itself:
//
//     Task<Rows> measure_search() {
//         ...
//         co_return Rows{{"search of 10,000 files", ours, "ripgrep", theirs, "ms", at_most(2)}};
//     }
//     const Benchmark search("search", measure_search);
//
// Like a test, a benchmark has a loop, a private network and an empty folder that is both the profile and
// the current folder. It may use the tests' fixtures, and it throws (`test::must`) when it cannot measure.

#include <optional>
#include <string>
#include <vector>

#include "async/task.h"

namespace orva::bench {

/// A bound on the ratio of figure to reference.
struct Target {
    enum class Bound { AtLeast, AtMost };

    Bound bound;
    double ratio;
};

inline Target at_least(double ratio) {
    return {Target::Bound::AtLeast, ratio};
}

inline Target at_most(double ratio) {
    return {Target::Bound::AtMost, ratio};
}

/// For an absolute limit, the reference is that limit and the target `at_most(1)`.
struct Row {
    std::string name;
    double figure = 0;
    std::string reference_name;
    double reference = 0;
    std::string unit;  ///< Of both numbers.
    std::optional<Target> target;
};

using Rows = std::vector<Row>;

/// Defining one at namespace scope adds it to the program.
struct Benchmark {
    using Measure = Task<Rows> (*)();

    Benchmark(std::string name, Measure measure);
};

}  // namespace orva::bench
