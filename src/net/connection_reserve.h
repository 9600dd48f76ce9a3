#pragma once

// The descriptors that the servers leave to the rest of the process. Loop thread only.

#include <cstddef>
#include <utility>

#include "async/task.h"

namespace orva {

/// How many of the process's descriptors the servers leave, unless told otherwise, to its files, pipes and
/// own connections.
inline constexpr std::size_t default_spare_descriptors = 128;

/// One connection that a server of the current thread holds, counted for as long as this lives.
class ConnectionPlace {
public:
    ConnectionPlace(ConnectionPlace&& other) noexcept : counted_(std::exchange(other.counted_, false)) {}
    ConnectionPlace& operator=(ConnectionPlace&&) = delete;
    ~ConnectionPlace();

private:
    friend Task<ConnectionPlace> wait_for_connection_place(std::size_t spare);
    ConnectionPlace() = default;

    bool counted_ = true;
};

/// Waits while one more connection would take one of the last `spare` descriptors, but at most half of the
/// limit, until a counted one ends; then counts it. The connections of every server on the current thread's
/// loop are counted together: in the daemon, whose one loop runs all of its servers, that is all that the
/// process accepts. The limit is read each time, as it may change while the process runs.
Task<ConnectionPlace> wait_for_connection_place(std::size_t spare = default_spare_descriptors);

}  // namespace orva
