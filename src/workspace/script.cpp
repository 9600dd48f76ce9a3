#include "workspace/script.h"

#include "async/blocking.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/text.h"
#include "workspace/sandbox.h"

namespace orva {
namespace {

using enum WorkspaceError::Kind;
using enum ScriptLanguage;

Command interpreter_of(ScriptLanguage language) {
    switch (language) {
    case Python: return {.program = find_program("python") ? "python" : "python3"};
    case JavaScript: return {.program = "node"};
    case PowerShell: return {.program = "powershell", .arguments = {"-NoProfile", "-File"}};
    case Shell: break;
    }
    return {.program = posix_shell()};
}

WorkspaceResult<Command> script_command(const std::string& script) {
    Command command = interpreter_of(TRY(script_language(script)));
    // Absolute, so that no interpreter takes a name that begins with a hyphen for an option.
    const Path file = TRY(workspace_root()) / to_path(script);
    if (!is_file(file)) return workspace_failure(Failed, "EXEC_ERROR", "script not found: {}", script);
    command.arguments.push_back(to_utf8(file));
    return command;
}

}  // namespace

WorkspaceResult<ScriptLanguage> script_language(std::string_view script) {
    if (contains(script, '\0'))
        return workspace_failure(Invalid, "UNSUPPORTED_SCRIPT", "a script's name may not hold a NUL byte");
    const std::string extension = to_ascii_lower(to_utf8(to_path(script).extension()));
    if (extension == ".py") return Python;
    if (extension == ".js") return JavaScript;
    if (extension == ".sh") return Shell;
    if (extension == ".ps1") return PowerShell;
    return workspace_failure(Invalid, "UNSUPPORTED_SCRIPT", "script must end in .py, .js, .sh or .ps1: {}",
                             script);
}

Task<WorkspaceResult<CommandOutput>> run_script(const Terminal& terminal, std::string script,
                                                std::vector<std::string> arguments) {
    // The system would end the argument there, or refuse the whole command.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (contains(arguments[i], '\0')) {
            co_return workspace_failure(Invalid, "UNSUPPORTED_SCRIPT",
                                        "a script's argument may not hold a NUL byte: argument {}", i + 1);
        }
    }
    Command command = CO_TRY(co_await blocking([script] { return script_command(script); }));
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    co_return co_await terminal.run_program(std::move(command.program), std::move(command.arguments));
}

}  // namespace orva
