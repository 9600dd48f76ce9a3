#include "tools/bash.h"

#include <utility>

#include "async/blocking.h"
#include "async/child_process.h"
#include "core/tool_schema.h"
#include "support/utf8.h"

namespace orva {
namespace {

constexpr std::uint64_t BASH_DEFAULT_TIMEOUT_MS = 30'000;
constexpr std::size_t max_bytes_per_stream = 1'048'576;

std::optional<Duration> time_limit_of(std::uint64_t milliseconds) {
    if (!std::in_range<Duration::rep>(milliseconds)) return std::nullopt;
    return Duration(milliseconds);
}

std::string describe_silent_end(const ExitStatus& status) {
    if (status.success()) return "Command completed successfully (no output)";
    if (status.signal != 0) return "Command failed with exit code: None";
    return fmt::format("Command failed with exit code: Some({})", status.code);
}

ToolOutput describe(const ProcessOutput& ended) {
    std::string text = decode_lossy(ended.output);
    if (!ended.output.empty() && !ended.error_output.empty()) text += '\n';
    text += decode_lossy(ended.error_output);
    if (ended.truncated()) text += truncation_note;
    if (text.empty()) text = describe_silent_end(ended.status);

    if (!ended.status.success()) return fail(std::move(text));
    return text;
}

Task<ToolOutput> run_shell_command(Json arguments, ToolContext) {
    const std::string command = CO_TRY(required_string_arg(arguments, "command"));
    const std::uint64_t timeout = u64_member(arguments, "timeout").value_or(BASH_DEFAULT_TIMEOUT_MS);

    const Path shell = co_await blocking(posix_shell);
    auto ended = co_await run_process({.program = shell,
                                       .arguments = {"-c", command},
                                       .inherit_input = true,
                                       .time_limit = time_limit_of(timeout),
                                       .output_limit = max_bytes_per_stream,
                                       .when_abandoned = WhenAbandoned::LeaveRunning});
    if (!ended && ended.error().not_found()) {
        co_return fail(
            "Failed to execute command: there is no POSIX shell, sh, which Git for Windows brings on "
            "Windows: {}",
            ended.error());
    }
    if (!ended) co_return fail("Failed to execute command: {}", ended.error());
    if (ended->timed_out) co_return fail("Command timed out after {}ms:\n{}", timeout, command);
    co_return co_await blocking([ended = *std::move(ended)] { return describe(ended); });
}

}  // namespace

std::unique_ptr<Tool> make_bash_tool() {
    return make_async_tool(
        {"bash",
         "Ejecuta un comando en la terminal del sistema. Captura stdout y stderr con timeout configurable.",
         ToolSchema()
             .required("command", "string", "Comando a ejecutar")
             .optional("timeout", "integer", "Timeout en milisegundos (opcional, default 30000)")
             .with("default", BASH_DEFAULT_TIMEOUT_MS)
             .build()},
        run_shell_command);
}

}  // namespace orva
