#pragma once

// Running `orvad` as a user does at a terminal.

#include <map>
#include <string>
#include <vector>

#include "async/child_process.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva::test {

/// Runs it to its end, in the test's profile.
inline ProcessOutput run_orvad(std::vector<std::string> arguments,
                               std::map<std::string, std::string> environment = {}) {
    return must(run(run_process({.program = orvad_path(),
                                 .arguments = std::move(arguments),
                                 .environment = std::move(environment),
                                 .time_limit = 60s})));
}

}  // namespace orva::test
