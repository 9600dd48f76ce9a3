#include "daemon/commands.h"

#include "async/event_loop.h"
#include "core/folders.h"
#include "daemon/background_start.h"
#include "daemon/command_line.h"
#include "daemon/log_viewer.h"
#include "daemon/pid_file.h"
#include "daemon/startup.h"
#include "daemon/stop.h"
#include "memory/transfer.h"
#include "platform/environment.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

/// A daemon starts only where it has a data folder, as the memory commands do: without a profile its keys
/// and databases would go to the current folder, which may be a project's checkout. Refused before
/// anything is written.
Result<> require_data_folder() {
    TRY(data_dir_path());
    return {};
}

Result<> run(const cli::Start& start) {
    TRY(require_data_folder());
    // In the environment, so that a detached child inherits it with the rest.
    if (!get_env("ORVA_BROWSER_PORT")) set_env("ORVA_BROWSER_PORT", "7781");
    return start.foreground ? run_daemon(start.port) : start_background(start.port);
}

Result<> run(cli::Stop) {
    return stop_daemons();
}

/// Whether the daemon lives.
bool report_status(const PidFileInfo& info) {
    if (!is_our_daemon(info)) {
        log_info("ORVA Daemon DETENIDO en puerto {} (archivo PID huérfano: PID {}).", info.port, info.pid);
        return false;
    }
    log_info("ORVA Daemon CORRIENDO en puerto {} (PID: {}) — storage: {}.", info.port, info.pid,
             info.storage);
    return true;
}

Result<> run(cli::Status) {
    const std::vector<Path> files = list_pid_files();
    if (files.empty()) {
        log_info("ORVA Daemon está DETENIDO (sin archivos PID en {}).", user_orva_dir());
        return {};
    }
    bool any_alive = false;
    for (const Path& file : files) {
        if (const auto info = read_pid_file(file)) any_alive |= report_status(*info);
    }
    if (!any_alive) log_info("Ningún daemon ORVA activo.");
    return {};
}

Result<> run(const cli::Restart& restart) {
    TRY(require_data_folder());
    // It has told of any survivor, which matters here only if it holds the port.
    std::ignore = stop_daemons();
    TRY(wait_for_free_port(restart.port));
    return start_background(restart.port);
}

Result<> run(cli::Logs) {
    return follow_log(log_file_path());
}

Result<> run(const cli::ExportMemory& command) {
    return EventLoop().run(export_memories(to_path(command.file)));
}

Result<> run(const cli::ImportMemory& command) {
    return EventLoop().run(import_memories(to_path(command.file)));
}

}  // namespace

int cli_main(std::vector<std::string> arguments) {
    keep_folders_private();
    const auto command = parse_command_line(std::move(arguments));
    if (!command) {
        const auto& [text, refused] = command.error();
        log_line(refused ? LogStream::Error : LogStream::Output, std::string(trim_end(text)));
        return refused ? exit_usage : exit_success;
    }
    const Result<> outcome = std::visit([](const auto& chosen) { return run(chosen); }, *command);
    if (!outcome) log_error("ERROR: {}", outcome.error());
    return outcome ? exit_success : exit_failure;
}

}  // namespace orva
