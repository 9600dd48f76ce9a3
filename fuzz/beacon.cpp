/*
 * Checks that an accepted beacon has a host of digits and dots only, and survives writing and
 * reading again.
 */
#include "cluster/beacon.h"

#include "fuzz/target.h"

namespace orva {

void fuzz(std::string_view bytes) {
    const auto peer = read_beacon(bytes);
    if (!peer) return;
    require(trim(peer->host, "0123456789.").empty());
    const auto again = read_beacon(write_beacon(*peer));
    require(again && to_text(*again) == to_text(*peer));
}

}  // namespace orva
