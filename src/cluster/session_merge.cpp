#include "cluster/session_merge.h"

#include "core/provider_sharing.h"
#include "support/log.h"

namespace orva {
namespace {

SessionVersion version_of(const StoredSession& session) {
    return {session.config.owner_key(), format_utc_timestamp(session.updated_at)};
}

SyncItems to_sync_items(std::vector<StoredSession> sessions) {
    SyncItems items;
    items.reserve(sessions.size());
    for (StoredSession& session : sessions) {
        SessionVersion version = version_of(session);
        items.push_back({.id = std::move(session.config.id),
                         .title = std::move(session.config.title),
                         .agent_id = std::move(session.config.agent.id),
                         .status = std::move(session.status),
                         .updated_at = std::move(version.updated_at),
                         .messages = std::move(session.messages),
                         .owner = std::move(version.owner),
                         .provider = std::move(session.config.provider_config.provider),
                         .model = std::move(session.config.provider_config.model)});
    }
    return items;
}

IncomingSession to_incoming(SessionSyncItem item) {
    SessionConfig config{.id = std::move(item.id), .title = std::move(item.title)};
    config.agent.id = std::move(item.agent_id);
    if (item.owner) config.metadata["owner"] = *std::move(item.owner);
    return {std::move(config),        std::move(item.status),   std::move(item.updated_at),
            std::move(item.messages), std::move(item.provider), std::move(item.model)};
}

SyncItems or_nothing(CoreResult<SyncItems> listed) {
    if (listed) return *std::move(listed);
    log_error("[cluster:sync] No se pudieron listar sesiones: {}", listed.error());
    return {};
}

void log_unreadable(std::string_view id, const CoreError& error) {
    log_error("[cluster:sync] No se pudo leer la sesión '{}': {}", id, error);
}

/// Another body may let the session's owner use a provider that this one keeps from it: the session then
/// talks here to what it would without the copy's word.
void keep_to_shared_providers(SessionSyncItem& item, bool providers_shared) {
    if (item.provider && !check_provider_shared(item.owner, *item.provider, providers_shared)) {
        item.provider.reset();
        item.model.reset();
    }
}

/// True when the item was written.
Task<CoreResult<bool>> apply_item(ClusterState& cluster, SessionSyncItem item, const std::string& latest) {
    if (!is_sync_timestamp(item.updated_at)) co_return false;
    keep_to_shared_providers(item, cluster.sessions.runtime().providers_shared);

    const std::string id = item.id;
    const bool ahead = item.updated_at > latest;
    if (ahead) {
        cluster.sync_failures["clock of " + id].failed(fmt::format(
            "[cluster:sync] La sesión '{}' llega con hora {}, adelantada a este reloj: se toma solo "
            "si falta aquí o si alarga la de aquí",
            id, item.updated_at));
        item.updated_at = latest;
    }
    const auto replaces_held = [ahead](const StoredSession& held, const IncomingSession& incoming) {
        return replaces({{incoming.config.owner_key(), incoming.updated_at}, incoming.messages},
                        {version_of(held), held.messages}, ahead);
    };
    const MergeOutcome outcome =
        CO_TRY(co_await cluster.sessions.merge_session(to_incoming(std::move(item)), replaces_held));
    if (outcome.load_failure) log_unreadable(id, *outcome.load_failure);
    co_return outcome.applied;
}

/// Those `incoming` items, without their histories, that are worth applying to `store`.
Task<SyncItems> select_news(SessionStorage& store, SyncItems incoming) {
    SyncItems local = or_nothing((co_await store.list_sessions()).map(to_sync_items));
    // Indexing thousands of sessions is too slow for the loop.
    co_return co_await blocking([local = std::move(local), incoming = std::move(incoming)]() mutable {
        return index_sessions_by_id(local, std::move(incoming));
    });
}

}  // namespace

Task<CoreResult<SyncItems>> read_sync_items(SessionStorage& store) {
    AllSessions all = CO_TRY(co_await store.load_all_sessions());
    for (const auto& [id, error] : all.unreadable) log_unreadable(id, error);
    co_return to_sync_items(std::move(all.sessions));
}

Task<SyncItems> list_sessions_for_sync(SessionStorage& store) {
    co_return or_nothing(co_await read_sync_items(store));
}

Task<CoreResult<SyncItems>> read_news(SessionStorage& theirs, SessionStorage& ours) {
    SyncItems news = co_await select_news(ours, to_sync_items(CO_TRY(co_await theirs.list_sessions())));
    SyncItems readable;
    readable.reserve(news.size());
    for (SessionSyncItem& item : news) {
        auto messages = co_await theirs.get_messages(item.id);
        if (!messages) {
            log_unreadable(item.id, messages.error());
            continue;
        }
        item.messages = *std::move(messages);
        readable.push_back(std::move(item));
    }
    co_return readable;
}

Task<ApplyReport> apply_synced_session(ClusterState& cluster, SyncItems items) {
    ApplyReport report;
    // The latest stamp that this body takes from a peer now.
    const std::string latest = format_utc_timestamp(current_timestamp() + clock_allowance);
    for (SessionSyncItem& item : items) {
        const auto written = co_await apply_item(cluster, std::move(item), latest);
        if (!written) {
            report.error = fmt::format("{}", written.error());
            break;
        }
        if (*written) ++report.applied;
    }
    if (report.applied > 0) cluster.sync_trigger.send();
    co_return report;
}

}  // namespace orva
