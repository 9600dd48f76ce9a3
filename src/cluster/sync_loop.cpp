#include "cluster/sync_loop.h"

#include "cluster/full_sync.h"
#include "cluster/owner_check.h"
#include "cluster/session_exchange.h"
#include "identity/user_registry.h"
#include "support/log.h"

namespace orva {
namespace {

std::optional<MasterLink> link_to_master(ClusterState& cluster, const std::set<std::string>& passed_over) {
    const auto base_url = cluster.peers.master_base_url(passed_over);
    if (!base_url || passed_over.contains(*base_url)) return std::nullopt;
    RecurringFailure& no_token = cluster.sync_failures["node token"];
    if (!cluster.credentials.node_token) {
        no_token.failed("[cluster:sync] Sin token de nodo (wizard mode) — sync deshabilitado.");
        return std::nullopt;
    }
    no_token.recovered("[cluster:sync] Token de nodo presente — sync habilitado.");
    return MasterLink{*base_url, *cluster.credentials.node_token, cluster.credentials.owner_hash,
                      cluster.limits};
}

bool gave_us_the_token(const MasterLink& master, const std::optional<JoinCredentials>& joined) {
    return joined && joined->master_url == master.base_url && joined->node_token == master.node_token;
}

Task<> exchange_all_sessions(ClusterState& cluster, const MasterLink& master) {
    co_await exchange_sessions(cluster, master);
    const UserRegistry registry = co_await user_registry_or_empty();
    for (const LocalUser& user : registry.users) {
        if (user.fingerprint != master.owner_hash)
            co_await exchange_sessions(cluster, master, user.fingerprint);
    }
}

/// The master that shows that it is of our owner, or nothing when none does: each that cannot is passed over,
/// here and in the election, and the others elect among themselves. Each cycle asks the one that all would
/// follow again first, so that one which has been given its owner's key meanwhile is followed once more.
Task<std::optional<MasterLink>> find_trusted_master(ClusterState& cluster) {
    std::set<std::string> passed_over;
    SyncState outcome = SyncState::Idle;
    while (auto master = link_to_master(cluster, passed_over)) {
        const bool joined = gave_us_the_token(*master, cluster.joined);
        const auto check = joined ? check_joined_master : check_elected_master;
        // The body that gave us the token is one, wherever it is; elected ones are told apart.
        const std::string step = joined ? "owner check" : "owner check of " + master->base_url;
        const auto trusted = co_await check(*master, cluster.sync_failures[step]);
        if (trusted) {
            cluster.peers.pass_over(std::move(passed_over));
            co_return master;
        }
        outcome = trusted.error();
        passed_over.insert(master->base_url);
    }
    cluster.peers.pass_over(std::move(passed_over));
    cluster.sync.state = outcome;
    co_return std::nullopt;
}

}  // namespace

Task<> run_sync_cycle(ClusterState& cluster) {
    if (cluster.peers.role() == ClusterRole::Pending) co_return;
    const auto master = co_await find_trusted_master(cluster);
    if (!master) co_return;
    const ClusterRole role = cluster.peers.role();
    cluster.sync.state = SyncState::Syncing;

    if (cluster.sessions.storage()) co_await exchange_all_sessions(cluster, *master);
    if (role == ClusterRole::Shadow) co_await sync_full_database(cluster, *master);
}

Task<> cluster_sync_loop(ClusterState& cluster) {
    while (true) {
        co_await cluster.sync_trigger.wait(cluster.limits.interval);
        try {
            co_await run_sync_cycle(cluster);
        } catch (const std::exception& error) {
            if (is_cancellation(error)) throw;
            log_error("[cluster:sync] Ciclo interrumpido: {}", error.what());
            cluster.sync.state = SyncState::Error;
        }
    }
}

}  // namespace orva
