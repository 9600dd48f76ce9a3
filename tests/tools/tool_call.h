#pragma once

#include <string>
#include <utility>

#include "core/tool.h"
#include "tests/support/async_test.h"

namespace orva::test {

/// Runs one call to its end, from code that is not a coroutine.
inline ToolOutput call(Tool& tool, Json arguments) {
    return run(tool.execute(std::move(arguments), {}));
}

/// The text of a call that must succeed.
inline std::string output_of(Tool& tool, Json arguments) {
    const ToolOutput output = call(tool, std::move(arguments));
    if (!output) ADD_FAILURE() << "the call failed: " << output.error();
    return output.value_or("");
}

/// The text of a call that must fail.
inline std::string error_of(Tool& tool, Json arguments) {
    const ToolOutput output = call(tool, std::move(arguments));
    if (output) ADD_FAILURE() << "the call succeeded: " << *output;
    return output ? "" : output.error();
}

}  // namespace orva::test
