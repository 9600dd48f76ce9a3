#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/native_handle.h"
#include "platform/path.h"

namespace orva {

/// The first browser of the Chromium family on "PATH", or else in the system's usual places. Blocks, and
/// is safe from any thread.
std::optional<Path> installed_browser();

/// The arguments that have a browser of that family take its DevTools over two pipes instead of a port:
/// `commands`, which it reads, and `replies`, which it writes, passed to it in this order.
std::vector<std::string> devtools_pipe_arguments(const NativeHandle& commands, const NativeHandle& replies);

}  // namespace orva
