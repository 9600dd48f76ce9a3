#pragma once

// The scripts that pipelines run: their language, told by the file name, and their run.

#include <string>
#include <string_view>
#include <vector>

#include "workspace/terminal.h"

namespace orva {

enum class ScriptLanguage { Python, JavaScript, Shell, PowerShell };

/// By the path's extension. A name that holds a NUL byte has none.
WorkspaceResult<ScriptLanguage> script_language(std::string_view script);

/// Runs the file with its language's interpreter. The arguments reach it as they stand; one that holds a
/// NUL byte, which no program can be given, is refused before anything runs.
Task<WorkspaceResult<CommandOutput>> run_script(const Terminal& terminal, std::string script,
                                                std::vector<std::string> arguments);

}  // namespace orva
