#include "cluster/discovery.h"

#include <map>

#include "async/blocking.h"
#include "async/timer.h"
#include "cluster/beacon.h"
#include "cluster/local_addresses.h"
#include "net/udp_socket.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr Duration beacon_pause = 2s;
/// After a failed receive, which may fail again at once.
constexpr Duration receive_retry_pause = 100ms;
constexpr std::size_t longest_beacon = 1024;

/// Sends the beacon to every target of this cycle. A target that keeps failing is logged when it begins to,
/// and when it works again.
class BeaconCycle {
public:
    BeaconCycle(ClusterState& cluster, UdpSocket socket)
        : beacon_(write_beacon(cluster.peers.me())), socket_(std::move(socket)) {}

    Task<> send() {
        const auto addresses = co_await blocking([failure = interfaces_] { return local_ipv4(*failure); });
        for (const std::string& target : broadcast_targets(addresses)) {
            const auto sent = co_await socket_.send_to({target, beacon_port}, beacon_);
            RecurringFailure& failure = targets_[target];
            if (sent) {
                failure.recovered(fmt::format("[cluster] Beacon enviado de nuevo a {}", target));
            } else {
                failure.failed(fmt::format("[cluster] Error enviando beacon a {}: {}", target, sent.error()));
            }
        }
    }

private:
    const std::string beacon_;
    UdpSocket socket_;
    // The pool's job keeps it alive.
    std::shared_ptr<RecurringFailure> interfaces_ = std::make_shared<RecurringFailure>();
    std::map<std::string, RecurringFailure> targets_;
};

/// Runs `change` on the peer table. A body that it has to synchronise with from then on is asked at once
/// whether it belongs to our owner, rather than followed unasked until the next cycle.
void change_peers(ClusterState& cluster, const auto& change) {
    const auto partner = cluster.peers.master_base_url();
    change(cluster.peers);
    if (cluster.peers.master_base_url() != partner) cluster.sync_trigger.send();
}

/// Whatever fails in one cycle, the next one comes, and the peers that fall silent are dropped.
Task<> beacon_sender(ClusterState& cluster, UdpSocket socket) {
    BeaconCycle cycle(cluster, std::move(socket));
    RecurringFailure fault;
    while (true) {
        try {
            co_await cycle.send();
            fault.recovered("[cluster] Beacons enviados de nuevo");
        } catch (const std::exception& error) {
            if (is_cancellation(error)) throw;
            fault.failed(fmt::format("[cluster] Error en el ciclo de beacons: {}", error.what()));
        }
        change_peers(cluster, [](PeerTable& peers) { peers.refresh(); });
        co_await sleep_for(beacon_pause);
    }
}

void hear(ClusterState& cluster, std::string_view datagram) {
    auto peer = read_beacon(datagram);
    if (!peer || is_own_beacon(*peer, cluster.peers.me())) return;
    if (peer->port == 0) return log_error("[cluster] beacon de body ignorado (port=0): {}", peer->host);
    change_peers(cluster, [&](PeerTable& peers) { peers.upsert_peer(*std::move(peer)); });
}

Task<> beacon_receiver(ClusterState& cluster, UdpSocket socket) {
    RecurringFailure failure;
    while (true) {
        if (const auto datagram = co_await socket.receive(longest_beacon)) {
            failure.recovered("[cluster] Beacons recibidos de nuevo");
            hear(cluster, datagram->bytes);
        } else {
            failure.failed(fmt::format("[cluster] Error recibiendo beacon: {}", datagram.error()));
            co_await sleep_for(receive_retry_pause);
        }
    }
}

}  // namespace

void start_beacons(ClusterState& cluster) {
    const auto socket = UdpSocket::bind(beacon_port);
    if (!socket) {
        return log_error("[cluster] No se pudo bindear beacon UDP en puerto {}: {}", beacon_port,
                         socket.error());
    }
    spawn_detached(beacon_receiver(cluster, *socket));
    spawn_detached(beacon_sender(cluster, *socket));
    log_info("[cluster] Beacon UDP activo en puerto {} (cada 2s)", beacon_port);
}

}  // namespace orva
