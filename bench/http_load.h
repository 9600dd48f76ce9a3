#pragma once

#include <string>

#include "bench/benchmark.h"
#include "net/http.h"

namespace orva::bench {

/// The requests a second that `wrk -t2 -c64` gets from `url`. Throws when any of them fails.
Task<double> requests_per_second(std::string url, Headers headers = {});

/// The row that compares GET `url` with one nginx worker that answers `json`. The two take turns, so that
/// a change in the machine's load meets both.
Task<Row> compare_with_nginx(std::string name, std::string url, Headers headers, std::string json,
                             Target target);

}  // namespace orva::bench
