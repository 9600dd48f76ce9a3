#include "daemon/stop.h"

#include "async/polling.h"
#include "browser/recorded_browser.h"
#include "core/folders.h"
#include "daemon/pid_file.h"
#include "platform/files.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr Duration exit_limit = 5s;

/// True once the process is gone, also when it ended by itself meanwhile.
bool kill_and_wait(ProcessId pid) {
    const auto is_gone = [pid] { return !process_exists(pid); };
    return kill_process(pid) ? poll_until(exit_limit, 5ms, is_gone) : is_gone();
}

/// Succeeds when the daemon that `file` records no longer runs.
Result<> stop_daemon(const Path& file, const PidFileInfo& info) {
    if (!process_exists(info.pid)) {
        log_info("El proceso con PID {} (puerto {}) no estaba activo. Limpiando archivo PID huérfano.",
                 info.pid, info.port);
    } else if (!is_our_daemon(info)) {
        log_error("[daemon] ADVERTENCIA: el PID {} no es un daemon ORVA (PID reciclado).", info.pid);
        log_error("[daemon] NO se detuvo ningún proceso; limpiando el archivo {}.", file);
    } else if (kill_and_wait(info.pid)) {
        log_info("Se detuvo el proceso ORVA Daemon (PID: {}, puerto: {}).", info.pid, info.port);
    } else {
        return fail("No se pudo matar el PID {} (puerto {}).", info.pid, info.port);
    }
    return {};
}

void stop_browser(std::uint16_t port) {
    const auto folder = data_dir();
    if (!folder) return;
    const auto browser = find_recorded_browser(*folder, port);
    if (browser && kill_process_tree(*browser)) {
        log_info("Se detuvo el Chrome del browser service del puerto {} (PID: {}).", port, *browser);
    }
    std::ignore = remove_file(*folder / browser_pid_path(port));
}

}  // namespace

Result<> stop_daemons() {
    const std::vector<Path> files = list_pid_files();
    if (files.empty()) log_info("ORVA Daemon no está corriendo (no se encontraron archivos PID).");

    Result<> outcome;
    std::vector<std::uint16_t> stopped_ports;
    for (const Path& file : files) {
        if (const auto info = read_pid_file(file)) {
            if (const auto stopped = stop_daemon(file, *info); !stopped) {
                log_error("[daemon] {}", stopped.error());
                if (outcome) outcome = stopped;
                continue;
            }
            // A daemon that was started on port 0 records the port it got, but names its browser's files by
            // 0.
            stopped_ports.push_back(file == pid_file_path(0) ? 0 : info->port);
        }
        std::ignore = remove_file(file);
    }
    for (const std::uint16_t port : stopped_ports) stop_browser(port);
    return outcome;
}

}  // namespace orva
