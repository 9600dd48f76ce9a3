#pragma once

// Datagrams, for the beacons by which bodies on one network find each other. A `UdpSocket` is for the loop
// thread only; `local_ip_towards` may be called from any.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "async/task.h"
#include "net/socket_address.h"
#include "platform/io_error.h"

namespace orva {

struct Datagram {
    std::string bytes;
    SocketAddress sender;
};

/// An IPv4 datagram socket that may broadcast. Loop thread only. One task may receive while others send.
/// Copies share the socket, which closes with the last of them and of their waits.
class UdpSocket {
public:
    /// Binds `port` on every interface, beside any other process that does the same. 0 picks a free port.
    static IoResult<UdpSocket> bind(std::uint16_t port);

    std::uint16_t port() const;

    Task<IoResult<>> send_to(SocketAddress target, std::string bytes) const;

    /// The next datagram. Of one longer than `limit`, Linux gives the start and Windows an error.
    Task<IoResult<Datagram>> receive(std::size_t limit) const;

private:
    struct State;
    explicit UdpSocket(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

/// The address from which this machine would send to `target`. Sends nothing. Safe from any thread.
IoResult<std::string> local_ip_towards(const SocketAddress& target);

}  // namespace orva
