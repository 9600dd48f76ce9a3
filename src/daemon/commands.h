#pragma once

#include <string>
#include <vector>

namespace orva {

/// Runs the one subcommand that `arguments` name, and yields the exit status: 0, 1 when the subcommand
/// failed, 2 when the command line was refused. No other thread may exist yet.
int cli_main(std::vector<std::string> arguments);

}  // namespace orva
