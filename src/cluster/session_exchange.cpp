#include "cluster/session_exchange.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "cluster/headers.h"
#include "cluster/session_merge.h"
#include "net/request.h"
#include "support/encoding.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr std::size_t longest_push_reply = 64 * 1024;

/// How the log names what is being exchanged.
struct Wording {
    std::string subject = "sesiones";
    std::string refuser = " por el MASTER";
    std::string ours = "locales";
    std::string theirs = "del MASTER";
};

Wording wording_for(const std::optional<std::string>& user) {
    if (!user) return {};
    const std::string name = "usuario " + *user;
    return {.subject = name, .refuser = "", .ours = "de " + name, .theirs = "de " + name};
}

enum class Pushed { Accepted, Failed, Refused, Unreachable };

/// The statuses by which the master refuses what was sent rather than who sent it.
bool refuses_content(int status) {
    return status == 400 || status == 413 || status == 422;
}

/// The sessions listed, those to send first, and how those are grouped into requests.
struct Outgoing {
    SyncItems items;
    std::vector<PushBody> bodies;  ///< Each holds the next `sessions` of the items.
};

/// Puts the `items` that the master refused as they are now behind the others, which are to be sent, and
/// returns how many those are. The refused are not sent again, but still weigh the master's copies in the
/// pull.
std::size_t put_refused_last(SyncItems& items, const std::map<std::string, std::string>& refused) {
    SyncItems others, refused_ones;
    others.reserve(items.size());
    for (SessionSyncItem& item : items) {
        const auto found = refused.find(item.id);
        const bool was_refused = found != refused.end() && found->second == item.updated_at;
        (was_refused ? refused_ones : others).push_back(std::move(item));
    }
    const std::size_t count = others.size();
    std::ranges::move(refused_ones, std::back_inserter(others));
    items = std::move(others);
    return count;
}

/// The master reports a push that it could not apply inside a successful reply.
Task<Result<>> read_push_outcome(ClientResponse& reply) {
    const auto text = co_await reply.read_all(longest_push_reply);
    if (!text) co_return fail(text.error().message);
    if (auto error = string_member(parse_json(*text).value_or(Json()), "error")) co_return fail(*error);
    co_return Result<>();
}

class Exchange {
public:
    Exchange(ClusterState& cluster, const MasterLink& master, std::optional<std::string> user)
        : cluster_(cluster), master_(master), user_(std::move(user)), words_(wording_for(user_)) {}

    Task<> run() {
        Outgoing outgoing = co_await list_local();
        std::span<const SessionSyncItem> rest = outgoing.items;
        for (PushBody& body : outgoing.bodies) {
            const auto batch = rest.first(body.sessions);
            rest = rest.subspan(body.sessions);
            const Pushed pushed = co_await push(std::move(body));
            if (pushed == Pushed::Unreachable) break;
            if (pushed == Pushed::Refused && !co_await push_each(batch)) break;
        }
        if (auto pulled = co_await pull()) co_await merge(std::move(outgoing.items), *std::move(pulled));
    }

private:
    Task<Outgoing> list_local() {
        SyncItems items = co_await list_sessions_for_sync(*cluster_.sessions.storage());
        co_return co_await blocking(
            [items = std::move(items), user = user_, refused = cluster_.refused_sessions]() mutable {
                if (user) retain_sessions_for_user(items, *user);
                const std::size_t sent = put_refused_last(items, refused);
                std::vector<PushBody> bodies = push_bodies(std::span(items).first(sent), default_body_limit);
                return Outgoing{std::move(items), std::move(bodies)};
            });
    }

    /// After the master refused a batch, so that only the session at fault stays behind. False when the
    /// master is out of reach.
    Task<bool> push_each(std::span<const SessionSyncItem> batch) {
        for (const SessionSyncItem& item : batch) {
            const Pushed pushed = batch.size() == 1 ? Pushed::Refused : co_await push(co_await body_of(item));
            if (pushed == Pushed::Unreachable) co_return false;
            if (pushed == Pushed::Refused) leave_behind(item);
        }
        co_return true;
    }

    static Task<PushBody> body_of(SessionSyncItem item) {
        co_return co_await blocking([item = std::move(item)] {
            return std::move(push_bodies(std::span(&item, 1), default_body_limit).front());
        });
    }

    void leave_behind(const SessionSyncItem& item) {
        cluster_.refused_sessions.insert_or_assign(item.id, item.updated_at);
        log_error("[cluster:sync] Sesión {} rechazada por el MASTER: no se enviará hasta que cambie",
                  item.id);
    }

    Task<Pushed> push(PushBody body) {
        ClientRequest request = master_.request("sessions");
        request.method = Method::Post;
        request.headers.add("Content-Type", "application/json");
        if (user_) request.headers.add(cluster_header::user, *user_);
        request.body = std::move(body.json);

        auto reply = co_await send_request(std::move(request));
        RecurringFailure& failure = failure_of("PUSH");
        if (!reply) {
            failure.failed(failure_line("PUSH", reply.error().message));
            co_return Pushed::Unreachable;
        }
        if (!reply->is_success()) {
            failure.failed(fmt::format("[cluster:sync] PUSH de {} rechazado{}: {}", words_.subject,
                                       words_.refuser, describe_status(reply->status())));
            co_return refuses_content(reply->status()) ? Pushed::Refused : Pushed::Failed;
        }
        if (const auto outcome = co_await read_push_outcome(*reply); !outcome) {
            failure.failed(failure_line("PUSH", outcome.error()));
            co_return Pushed::Failed;
        }
        failure.recovered(fmt::format("[cluster:sync] PUSH de {} aceptado de nuevo", words_.subject));
        log_error("[cluster:sync] Sesiones {} enviadas al MASTER ({})", words_.ours, body.sessions);
        co_return Pushed::Accepted;
    }

    Task<std::optional<SyncItems>> pull() {
        const std::string query = user_ ? "?user_fp=" + form_encode(*user_) : "";
        auto reply = co_await send_request(master_.request("sessions" + query));
        RecurringFailure& failure = failure_of("PULL");
        if (!reply) {
            failure.failed(failure_line("PULL", reply.error().message));
        } else if (!reply->is_success()) {
            failure.failed(fmt::format("[cluster:sync] PULL de {} rechazado: {}", words_.subject,
                                       describe_status(reply->status())));
        } else if (auto items = co_await read_items(*reply); !items) {
            failure.failed(
                fmt::format("[cluster:sync] Error parseando sesiones {}: {}", words_.theirs, items.error()));
        } else {
            failure.recovered(fmt::format("[cluster:sync] PULL de {} aceptado de nuevo", words_.subject));
            co_return *std::move(items);
        }
        co_return std::nullopt;
    }

    Task<Result<SyncItems>> read_items(ClientResponse& reply) {
        auto text = co_await reply.read_all(master_.limits.reply_bytes);
        if (!text) co_return fail(text.error().message);
        co_return co_await blocking([text = *std::move(text)] { return read_record<SyncItems>(text); });
    }

    /// `ours` are the sessions as they were listed for the push, with their messages, which weigh a copy
    /// stamped as ours. The apply weighs each again against the store, where a turn may have come since.
    Task<> merge(SyncItems ours, SyncItems pulled) {
        SyncItems news =
            co_await blocking([user = user_, ours = std::move(ours), pulled = std::move(pulled)]() mutable {
                if (user) retain_sessions_for_user(pulled, *user);
                return index_sessions_by_id(ours, std::move(pulled));
            });
        if (news.empty()) co_return;

        const ApplyReport report = co_await apply_synced_session(cluster_, std::move(news));
        if (report.error) {
            log_error("[cluster:sync] Error aplicando sesiones {}: {}", words_.theirs, *report.error);
        } else {
            log_error("[cluster:sync] Merge de sesiones {}: {} aplicadas", words_.theirs, report.applied);
        }
    }

    std::string failure_line(std::string_view step, std::string_view error) const {
        return fmt::format("[cluster:sync] Error en {} de {}: {}", step, words_.subject, error);
    }

    /// A step's failure comes back each cycle while the master is away or refuses.
    RecurringFailure& failure_of(std::string_view step) {
        return cluster_.sync_failures[fmt::format("{} de {}", step, words_.subject)];
    }

    ClusterState& cluster_;
    const MasterLink& master_;
    const std::optional<std::string> user_;
    const Wording words_;
};

}  // namespace

Task<> exchange_sessions(ClusterState& cluster, const MasterLink& master, std::optional<std::string> user) {
    co_await Exchange(cluster, master, std::move(user)).run();
}

}  // namespace orva
