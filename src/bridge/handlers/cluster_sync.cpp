#include "bridge/handlers/cluster_sync.h"

#include "cluster/headers.h"
#include "cluster/snapshot.h"
#include "support/gzip.h"
#include "support/log.h"

namespace orva {
namespace {

/// Blocks.
Response snapshot_response(const Path& db_path) {
    const auto image = read_database_image(db_path);
    if (!image) return json_response(404, Json{{"error", "No se pudo leer daemon.db: " + image.error()}});

    Response response = bytes_response(200, "application/gzip", gzip_compress(*image));
    response.headers.add(cluster_header::sha256, sha256_hex(*image));
    response.headers.add(cluster_header::original_size, std::to_string(image->size()));
    return response;
}

}  // namespace

Task<Response> serve_cluster_sync(ClusterState& cluster) {
    if (cluster.peers.role() == ClusterRole::Shadow) {
        co_return json_response(
            403, Json{{"error", "Solo el MASTER puede servir sincronización"},
                      {"role", ClusterRole::Shadow},
                      {"hint", "el peer con mejor puntuación es quien debe servir /cluster/sync"}});
    }
    co_return co_await blocking([db_path = cluster.db_path] { return snapshot_response(db_path); });
}

Task<Response> cluster_sessions_get(ClusterState& cluster, ClusterCaller caller,
                                    Query<SessionSyncQuery> query) {
    SyncItems items;
    if (const auto& store = cluster.sessions.storage()) items = co_await list_sessions_for_sync(*store);
    co_return co_await blocking([items = std::move(items), caller, asked = query->user_fp,
                                 owner_hash = cluster.credentials.owner_hash]() mutable {
        retain_sessions_for_caller(items, caller.user_fp, asked, owner_hash);
        return to_response(items);
    });
}

Task<ApplyReport> cluster_sessions_post(ClusterState& cluster, ClusterCaller caller, const Request& request,
                                        JsonBody<SyncItems> body) {
    if (!cluster.sessions.storage()) co_return ApplyReport{.error = "storage no disponible"};

    const std::optional<std::string> asked(request.headers.find_ascii(cluster_header::user));
    const std::size_t received = body->size();
    retain_sessions_for_caller(*body, caller.user_fp, asked, cluster.credentials.owner_hash);
    if (asked) {
        log_error("[cluster:sync] POST filtrado por user_fp={}: {}/{} sesiones aceptadas",
                  caller.user_fp.value_or(*asked), body->size(), received);
    }
    co_return co_await apply_synced_session(cluster, std::move(*body));
}

}  // namespace orva
