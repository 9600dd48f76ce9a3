#include "net/connection_reserve.h"

#include <algorithm>

#include "async/notifier.h"
#include "platform/system.h"

namespace orva {
namespace {

struct Places {
    std::size_t counted = 0;
    Notifier released;
};

/// A loop has a thread of its own, and no other loop.
Places& places() {
    thread_local Places places;
    return places;
}

}  // namespace

ConnectionPlace::~ConnectionPlace() {
    if (!counted_) return;
    --places().counted;
    places().released.notify();
}

Task<ConnectionPlace> wait_for_connection_place(std::size_t spare) {
    // One connection may always be open, whatever the limit.
    while (places().counted > 0) {
        const auto limit = descriptor_limit();
        if (!limit || places().counted < *limit - std::min(spare, *limit / 2)) break;
        co_await places().released.wait();
    }
    ++places().counted;
    co_return ConnectionPlace();
}

}  // namespace orva
