#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `bash`: runs a command line in a POSIX shell. A command that outlasts its call is left running, which is
/// how an agent starts a server.
[[nodiscard]] std::unique_ptr<Tool> make_bash_tool();

}  // namespace orva
