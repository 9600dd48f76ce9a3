#include "cluster/discovery.h"

#include "async/blocking.h"
#include "async/timer.h"
#include "cluster/beacon.h"
#include "cluster/local_addresses.h"
#include "net/udp_socket.h"
#include "support/log.h"

namespace orva {
namespace {

constexpr Duration beacon_pause = 2s;
constexpr std::size_t longest_beacon = 1024;

Task<> beacon_sender(ClusterState& cluster, UdpSocket socket) {
    const std::string beacon = write_beacon(cluster.peers.me());
    while (true) {
        const auto addresses = co_await blocking(&local_ipv4);
        for (const std::string& target : broadcast_targets(addresses)) {
            const auto sent = co_await socket.send_to({target, beacon_port}, beacon);
            if (!sent) log_error("[cluster] Error enviando beacon a {}: {}", target, sent.error());
        }
        cluster.peers.refresh();
        co_await sleep_for(beacon_pause);
    }
}

void hear(PeerTable& peers, std::string_view datagram) {
    auto peer = read_beacon(datagram);
    if (!peer || is_own_beacon(*peer, peers.me())) return;
    if (peer->port == 0) return log_error("[cluster] beacon de body ignorado (port=0): {}", peer->host);
    peers.upsert_peer(*std::move(peer));
}

Task<> beacon_receiver(ClusterState& cluster, UdpSocket socket) {
    while (true) {
        if (const auto datagram = co_await socket.receive(longest_beacon)) {
            hear(cluster.peers, datagram->bytes);
        } else {
            log_error("[cluster] Error recibiendo beacon: {}", datagram.error());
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
