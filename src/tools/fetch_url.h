#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `fetch_url`: the text of the first 100 KB at an HTTP or HTTPS address.
[[nodiscard]] std::unique_ptr<Tool> make_fetch_url_tool(Duration time_limit = 10s);

}  // namespace orva
