#pragma once

#include <string>
#include <vector>

#include "async/task.h"

namespace orva {

/// "cuda", or nothing. Says on standard output what it found.
Task<std::vector<std::string>> detect_gpu_backends();

}  // namespace orva
