#pragma once

#include <memory>

#include "core/tool.h"

namespace orva {

/// `question`: announces a question to the user. Front ends read it from the call; nothing waits.
[[nodiscard]] std::unique_ptr<Tool> make_question_tool();

}  // namespace orva
