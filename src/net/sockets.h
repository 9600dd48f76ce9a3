#pragma once

// What the users of Asio's sockets in this folder share. Not for other folders.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "async/task.h"
#include "net/socket_address.h"
#include "platform/io_error.h"

namespace orva {

using ErrorCode = boost::system::error_code;

/// Makes an operation give its error in place of throwing it. Pass the error to `unwind_if_cancelled`.
inline constexpr auto with_error = asio::as_tuple(asio::use_awaitable);

inline void unwind_if_cancelled(const ErrorCode& error) {
    if (error == asio::error::operation_aborted) throw_cancellation();
}

inline IoError to_io_error(const ErrorCode& error) {
    if (error.category() == boost::system::system_category()) return IoError::from_os(error.value());
    return {.message = error.message()};
}

/// A peer of IPv4 that an IPv6 socket shows as "::ffff:a.b.c.d" is that IPv4 address, as it is to the rest of
/// the daemon: loopback or not, counted with its other connections, the same asker.
template <class Endpoint>
SocketAddress to_socket_address(const Endpoint& endpoint) {
    const asio::ip::address address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return {asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string(), endpoint.port()};
    }
    return {address.to_string(), endpoint.port()};
}

}  // namespace orva
