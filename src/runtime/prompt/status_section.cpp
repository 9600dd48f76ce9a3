/*
 * Renders the status part of a state block as Spanish text, at three levels of detail. The three
 * forms share the helpers for the time and the body's name, and take their counts from the request
 * and from the index statistics. A zero count usually removes its line or note, so a new
 * installation shows no empty figures. Each form ends with a newline.
 */
#include "runtime/prompt/status_section.h"

#include "platform/environment.h"
#include "platform/system.h"
#include "runtime/prompt/spanish_format.h"
#include "support/time.h"

namespace orva {
namespace {

std::string hour() {
    return format_local_datetime(static_cast<std::int64_t>(unix_milliseconds()));
}

// The first source that has a name wins: the request, then the three variables in the order
// listed, then the host name, and at last a fixed phrase.
std::string body_name(const StateRequest& request) {
    if (!request.body_name.empty()) return request.body_name;
    for (const auto* variable : {"ORVA_BODY", "COMPUTERNAME", "HOSTNAME"}) {
        if (auto name = get_env(variable)) return *name;
    }
    // Login shells keep "HOSTNAME" to themselves.
    std::string name = host_name();
    return name.empty() ? "este cuerpo" : name;
}

// The date is in UTC although `hour` is local, so they can differ by a day: 1700000000000 gives
// 2023-11-14, when it is already the 15th two hours to the east. The check below 1 also keeps a
// negative value from wrapping in the unsigned cast.
std::string last_activity_note(std::optional<std::int64_t> milliseconds) {
    if (!milliseconds) return "";
    if (*milliseconds < 1) return " · última actividad fecha desconocida";
    const SystemTime time = from_unix_milliseconds(static_cast<std::uint64_t>(*milliseconds));
    return " · última actividad " + format_time(utc_time(time), "%Y-%m-%d");
}

// 1 gives "1 propuesta esperando tu decisión", 3 gives "3 propuestas esperando tu decisión".
std::string pending_note(std::uint64_t proposals) {
    if (proposals == 0) return "nada en espera";
    return fmt::format("{} propuesta{} esperando tu decisión", proposals, proposals == 1 ? "" : "s");
}

}  // namespace

std::string minimal_status(const StateRequest& request) {
    return fmt::format("## ██ ESTADO\n{} · cuerpo {}\n", hour(), body_name(request));
}

std::string compact_status(const StateRequest& request, const IndexStatistics& statistics) {
    std::string status = fmt::format("## ██ ESTADO\n{} · {} · {} sesiones ({} activas)", hour(),
                                     body_name(request), request.total_sessions, request.busy_sessions);
    if (request.pending_proposals != 0) status += fmt::format(" · {} pendientes", request.pending_proposals);
    status += '\n';
    if (statistics.fragments != 0) {
        status += fmt::format("Memoria: {} fragmentos de {} conversaciones\n",
                              group_digits(statistics.fragments), statistics.conversations);
    }
    return status;
}

std::string full_status(const StateRequest& request, const IndexStatistics& statistics) {
    std::string status =
        fmt::format("## ██ ESTADO DEL ECOSISTEMA\n- Hora: {}\n- Cuerpo: {}\n- Sesiones: {} ({} activas)\n",
                    hour(), body_name(request), request.total_sessions, request.busy_sessions);
    if (statistics.fragments != 0) {
        status += fmt::format("- Memoria conversacional: {} fragmentos de {} conversaciones indexadas{}\n",
                              group_digits(statistics.fragments), statistics.conversations,
                              last_activity_note(statistics.last_activity));
    }
    if (request.registered_messages != 0) {
        status += fmt::format("- Mensajes registrados: {}\n", group_digits(request.registered_messages));
    }
    // Unlike the compact form, this one keeps its line when nothing is pending.
    return status + fmt::format("- Pendientes: {}\n", pending_note(request.pending_proposals));
}

}  // namespace orva
