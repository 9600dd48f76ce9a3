#include "daemon/listener.h"

#include "daemon/pid_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

/// A port in the setting is ignored. An IPv6 address may stand in brackets, as in a URL.
std::string bind_host() {
    const std::string setting = get_env("ORVA_BIND").value_or("0.0.0.0");
    if (setting.starts_with('[')) {
        if (const auto end = setting.find(']'); end != std::string::npos) return setting.substr(1, end - 1);
    }
    return is_ip_address(setting) ? setting : std::string(split(setting, ':').front());
}

}  // namespace

bool listens_only_on_loopback() {
    const std::string host = bind_host();
    return host == "localhost" || SocketAddress{.ip = host}.is_loopback();
}

Result<> check_other_instances(std::uint16_t port) {
    const Path own_file = pid_file_path(port);
    for (const Path& file : list_pid_files()) {
        const auto info = read_pid_file(file);
        if (!info) continue;
        // The file of port 0 records the port that the system chose.
        const bool same_port = info->port == port || (port == 0 && file == own_file);
        const bool alive = is_our_daemon(*info);
        if (same_port && alive) {
            return fail("ORVA Daemon ya está corriendo en el puerto {} (PID: {}).\n"
                        "Usá 'orvad stop' para detenerlo, o 'orvad status' para verificarlo.",
                        info->port, info->pid);
        }
        if (same_port) {
            log_error("[daemon] PID zombie/reciclado ({}). Limpiando y continuando...", info->pid);
            std::ignore = remove_file(file);
        } else if (alive) {
            log_info(
                "[daemon] ORVA ya corre en puerto {} (PID: {}). Iniciando como asistente en puerto {}...",
                info->port, info->pid, port);
        }
    }
    return {};
}

Result<HttpServer> bind_listener(std::uint16_t port, bool token_required) {
    const std::string host = bind_host();
    auto server = HttpServer::listen(host, port);
    if (!server) {
        // Nothing resolved, or what did is not this machine's.
        if (server.error().code == 0 || server.error().kind == IoError::Kind::AddressUnavailable) {
            return fail("No se pudo escuchar en la dirección '{}' de ORVA_BIND: {}\n"
                        "Indicá una IP de este equipo o un nombre que resuelva a una.",
                        host, server.error());
        }
        return fail("Puerto {0} ocupado: {1}\n¿Otro ORVA Daemon ya está corriendo?\n"
                    "Verificá con 'orvad status' o 'netstat -ano | findstr :{0}'.",
                    port, server.error());
    }
    std::vector<std::string> held;
    for (const SocketAddress& address : server->addresses()) held.push_back(address.text());
    log_error("Escuchando en {}", join(held, " y "));
    if (!token_required && !listens_only_on_loopback()) {
        log_error("[ORVA] ⚠ ADVERTENCIA DE SEGURIDAD: bindeando en {} SIN token de autenticación — la API "
                  "queda expuesta a toda la LAN.",
                  join(held, " y "));
    }
    return *std::move(server);
}

}  // namespace orva
