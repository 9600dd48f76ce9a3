#include "daemon/background_start.h"

#include "async/event_loop.h"
#include "async/polling.h"
#include "daemon/pid_file.h"
#include "net/http_server.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr std::chrono::seconds wait_limit = 10s;
constexpr Duration poll_interval = 200ms;

void remove_stale_pid_files(std::uint16_t port) {
    for (const Path& file : list_pid_files()) {
        const auto info = read_pid_file(file);
        if (!info || info->port != port || is_our_daemon(*info)) continue;
        log_error("[daemon] PID zombie/reciclado detectado ({}). Limpiando archivo PID {}...", info->pid,
                  file);
        std::ignore = remove_file(file);
    }
}

Result<> refuse_when_running(std::uint16_t port) {
    const auto info = read_pid_file(pid_file_path(port));
    if (!info || !is_our_daemon(*info)) return {};
    return fail(
        "ORVA Daemon ya está corriendo en segundo plano (PID: {}, puerto: {}).\nUsá 'orvad stop' para detenerlo.",
        info->pid, port);
}

Result<Process> start_child(std::uint16_t port, const Path& log_path) {
    const auto program = executable_path();
    if (!program) return fail("No se pudo determinar el ejecutable: {}", program.error());
    const auto log = OutputLog::open(log_path);
    if (!log) return fail("No se pudo abrir el archivo de log '{}': {}", log_path, log.error());

    // Its input stays empty: the agent's commands would otherwise read what is typed at this terminal.
    auto child = Process::start_detached(
        {.program = *program, .arguments = {"start", "--port", std::to_string(port), "--foreground"}}, *log);
    if (!child) return fail("Error al iniciar el proceso hijo: {}", child.error());
    return *std::move(child);
}

/// Nothing while the child is still starting.
std::optional<Result<>> start_outcome(const Process& child, std::uint16_t port, const Path& log_path) {
    const auto info = read_pid_file(pid_file_path(port));
    if (info && info->pid == child.id()) return Result<>();

    const auto ended = child.try_wait();
    if (!ended) return fail("Error esperando al proceso hijo: {}", ended.error());
    if (!*ended) return std::nullopt;
    return fail("El daemon hijo terminó antes de bindear (status: {}).\nRevisá los logs: {}",
                (*ended)->text(), log_path);
}

Result<> wait_until_serving(const Process& child, std::uint16_t port, const Path& log_path) {
    std::optional<Result<>> outcome;
    const auto settled = [&] { return (outcome = start_outcome(child, port, log_path)).has_value(); };
    if (poll_until(wait_limit, poll_interval, settled)) return *outcome;
    return fail("El daemon no escribió su PID file en {}s. Revisá los logs: {}", wait_limit.count(),
                log_path);
}

}  // namespace

Result<> start_background(std::uint16_t port) {
    remove_stale_pid_files(port);
    TRY(refuse_when_running(port));
    const Path log_path = log_file_path();
    const Process child = TRY(start_child(port, log_path));
    TRY(wait_until_serving(child, port, log_path));
    log_info("ORVA Daemon iniciado en segundo plano (PID: {}) en puerto {}.", child.id(), port);
    log_info("Logs redirigidos a: {}", log_path);
    return {};
}

Result<> wait_for_free_port(std::uint16_t port) {
    const EventLoop loop_of_the_listener;
    const auto is_free = [port] { return HttpServer::listen("127.0.0.1", port).has_value(); };
    if (poll_until(wait_limit, poll_interval, is_free)) return {};
    return fail(
        "No se pudo reiniciar: el puerto {0} siguió ocupado tras {1}s. Verificá con 'netstat -ano | findstr :{0}'.",
        port, wait_limit.count());
}

}  // namespace orva
