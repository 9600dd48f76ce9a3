#pragma once

#include <string_view>

namespace orva::test {

/// Makes the shell script `body` the first program called `name` on the test's "PATH". Linux only.
void install_script(std::string_view name, std::string_view body);

}  // namespace orva::test
