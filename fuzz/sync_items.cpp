#include "cluster/sync_item.h"
#include "core/timestamp.h"
#include "fuzz/target.h"

namespace orva {

void fuzz(std::string_view bytes) {
    require_round_trip<SyncItems>(bytes);
    const auto items = read_record<SyncItems>(bytes);
    if (!items) return;

    // A time that is accepted but cannot be read would hide its session from every listing.
    for (const auto& item : *items)
        require(parse_iso8601_timestamp(item.updated_at) || !is_sync_timestamp(item.updated_at));

    std::size_t sent = 0;
    for (const PushBody& body : push_bodies(*items, 256)) {
        require(body.json.size() <= 256 || body.sessions == 1);
        sent += body.sessions;
    }
    require(sent == items->size());
}

}  // namespace orva
