#pragma once

#include <string_view>

#include "net/response.h"
#include "platform/path.h"

namespace orva {

/// The reply that streams a file, or the range of it that `request_headers` ask for, unless their conditions
/// say otherwise. An empty 404 when the file cannot be opened. Blocks, and is safe from any thread.
Response file_response(const Path& path, std::string_view content_type, const Headers& request_headers);

}  // namespace orva
