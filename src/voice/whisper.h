#pragma once

// Speech-to-text by whisper.cpp's command-line program.

#include <string>

#include "async/task.h"
#include "platform/path.h"
#include "support/result.h"

namespace orva {

/// The file of the model of that size. The failure says where to get it and where to put it. Blocks.
Result<Path> find_whisper_model(const std::string& size);

/// The text spoken in `wav`, which is in the form that `decode_wav` gives. Takes as long as it takes.
Task<Result<std::string>> run_whisper_cli(Path model, std::string wav);

}  // namespace orva
