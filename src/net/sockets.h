#pragma once

// What the users of Asio's sockets in this folder share. Not for other folders.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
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

template <class Endpoint>
SocketAddress to_socket_address(const Endpoint& endpoint) {
    return {endpoint.address().to_string(), endpoint.port()};
}

}  // namespace orva
