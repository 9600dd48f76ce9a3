#include "cluster/full_sync.h"

#include "cluster/headers.h"
#include "cluster/session_merge.h"
#include "cluster/snapshot.h"
#include "support/crypto.h"
#include "support/gzip.h"
#include "support/log.h"
#include "support/time.h"

namespace orva {
namespace {

struct Setback {
    SyncState state;
    std::string message;
};

template <class T = void>
using Step = Result<T, Setback>;

/// The snapshot did not get here. The status stays as it is.
template <class... Arguments>
auto interrupted(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    return fail(Setback{SyncState::Syncing, fmt::format(format, std::forward<Arguments>(arguments)...)});
}

/// The snapshot is wrong, or could not be taken in.
template <class... Arguments>
auto rejected(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    return fail(Setback{SyncState::Error, fmt::format(format, std::forward<Arguments>(arguments)...)});
}

struct Download {
    std::string compressed;
    std::string expected_hash;  ///< Empty when the master named none.
};

struct Image {
    std::string bytes;
    std::string hash;
};

Task<Step<Download>> download(const MasterLink& master) {
    const std::size_t limit = master.limits.reply_bytes;
    ClientRequest request = master.request("sync");
    log_error("[cluster:sync] Sincronizando desde {}", request.url);

    auto reply = co_await send_request(std::move(request));
    if (!reply) co_return interrupted("Error conectando al Master: {}", reply.error());
    if (!reply->is_success()) co_return interrupted("Master respondió {}", describe_status(reply->status()));
    if (reply->content_length() > limit)
        co_return rejected("Sync rechazado: Content-Length excede {} bytes", limit);

    auto body = co_await reply->read_all(limit);
    if (!body) co_return interrupted("Error leyendo respuesta: {}", body.error());
    co_return Download{*std::move(body),
                       std::string(reply->headers().find_ascii(cluster_header::sha256).value_or(""))};
}

Step<Image> unpack(const Download& received, std::size_t limit) {
    auto bytes = gzip_decompress(received.compressed, limit);
    if (!bytes) {
        if (bytes.error().too_large) return rejected("Sync rechazado: descomprimido excede {} bytes", limit);
        return interrupted("Error descomprimiendo: {}", bytes.error().message);
    }
    std::string hash = sha256_hex(*bytes);
    if (!received.expected_hash.empty() && received.expected_hash != hash) {
        return rejected("Hash no coincide! esperado={}, real={}", received.expected_hash, hash);
    }
    return Image{*std::move(bytes), std::move(hash)};
}

Task<Result<std::size_t>> apply_image(ClusterState& cluster, std::string image) {
    SyncItems news = CO_TRY(co_await read_news_in_image(std::move(image), *cluster.sessions.storage()));
    const ApplyReport report = co_await apply_synced_session(cluster, std::move(news));
    if (report.error) co_return fail(*report.error);
    co_return report.applied;
}

Task<Step<>> merge_into_store(ClusterState& cluster, std::string image) {
    const auto applied = co_await apply_image(cluster, std::move(image));
    if (!applied) co_return rejected("Error aplicando full sync en memoria: {}", applied.error());
    if (*applied > 0)
        log_error("[cluster:sync] Full sync aplicado en memoria: {} sesiones (sin reiniciar)", *applied);
    co_return Step<>();
}

Task<Step<>> save_for_next_start(Path db_path, std::string image) {
    const std::size_t size = image.size();
    const auto saved = co_await blocking(
        [db_path, image = std::move(image)] { return install_database_image(db_path, image); });
    if (!saved) co_return rejected("Error guardando db local: {}", saved.error());
    log_error("[cluster:sync] Datos nuevos guardados ({} bytes)", size);
    log_error("[daemon:sync] Datos sincronizados — disponibles al reiniciar.");
    co_return Step<>();
}

/// RFC 3339, with as many groups of three digits as the fraction needs.
std::string now_as_text() {
    const CivilTime now = utc_time();
    const char* fraction = now.nanosecond == 0               ? ""
                           : now.nanosecond % 1'000'000 == 0 ? "%.3f"
                           : now.nanosecond % 1'000 == 0     ? "%.6f"
                                                             : "%.9f";
    return format_time(now, fmt::format("%Y-%m-%dT%H:%M:%S{}%:z", fraction));
}

Task<Step<>> take_snapshot_in(ClusterState& cluster, const MasterLink& master) {
    Download received = CO_TRY(co_await download(master));
    Image image =
        CO_TRY(co_await blocking([received = std::move(received), limit = master.limits.reply_bytes] {
            return unpack(received, limit);
        }));
    if (image.hash == cluster.sync.last_sync_hash) co_return Step<>();

    if (cluster.sessions.storage()) {
        CO_TRY(co_await merge_into_store(cluster, std::move(image.bytes)));
    } else {
        CO_TRY(co_await save_for_next_start(cluster.db_path, std::move(image.bytes)));
    }
    cluster.sync.last_sync = now_as_text();
    cluster.sync.last_sync_hash = std::move(image.hash);
    co_return Step<>();
}

}  // namespace

Task<> sync_full_database(ClusterState& cluster, const MasterLink& master) {
    const auto outcome = co_await take_snapshot_in(cluster, master);
    RecurringFailure& failure = cluster.sync_failures["full sync"];
    if (outcome) {
        failure.recovered("[cluster:sync] Full sync de nuevo en marcha");
    } else {
        failure.failed(fmt::format("[cluster:sync] {}", outcome.error().message));
    }
    cluster.sync.state = outcome ? SyncState::Success : outcome.error().state;
}

}  // namespace orva
