#pragma once

#include <string>

#include "platform/process.h"
#include "tests/support/async_test.h"

namespace orva::test {

/// Runs `command` to its end, and yields what it printed on both streams.
inline std::string output_of(const Command& command) {
    auto process = must(Process::start(command));
    std::string output;
    must(process.drain([&](OutputStream, std::string_view bytes) { output += bytes; }));
    must(process.wait());
    return output;
}

}  // namespace orva::test
