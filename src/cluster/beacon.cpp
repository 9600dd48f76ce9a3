#include "cluster/beacon.h"

#include <algorithm>

#include "support/text.h"

namespace orva {
namespace {

constexpr std::string_view beacon_type = "ORVA_BEACON";
constexpr std::size_t most_networks = 5;

struct BeaconPayload : PeerInfo {
    std::string type;
};

constexpr auto fields_of(Tag<BeaconPayload>) {
    return peer_fields("BeaconPayload", required("type", &BeaconPayload::type));
}

bool is_octet(std::string_view text) {
    const auto number = parse_integer<std::uint8_t>(text);
    return number && std::to_string(*number) == text;
}

/// Not through the system's parser: that of Windows also takes short and octal forms.
bool is_dotted_ipv4(std::string_view text) {
    const auto octets = split(text, '.');
    return octets.size() == 4 && std::ranges::all_of(octets, is_octet);
}

}  // namespace

std::string write_beacon(const PeerInfo& me) {
    return to_text(BeaconPayload{me, std::string(beacon_type)});
}

std::optional<PeerInfo> read_beacon(std::string_view datagram) {
    const auto beacon = read_record<BeaconPayload>(datagram);
    if (!beacon || beacon->type != beacon_type || !is_dotted_ipv4(beacon->host)) return std::nullopt;
    return static_cast<const PeerInfo&>(*beacon);
}

bool is_own_beacon(const PeerInfo& announced, const PeerInfo& me) {
    return announced.instance_id ? announced.instance_id == me.instance_id : announced.key() == me.key();
}

std::vector<std::string> broadcast_targets(std::span<const std::string> addresses) {
    std::vector<std::string> targets;
    for (const std::string& address : addresses.first(std::min(addresses.size(), most_networks))) {
        targets.push_back(address.substr(0, address.rfind('.')) + ".255");
    }
    targets.emplace_back("255.255.255.255");
    return targets;
}

}  // namespace orva
