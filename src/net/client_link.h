#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/tcp.h"

namespace orva {

/// The bytes to and from one client of the HTTP server, and the clock on that client. Loop thread only.
class ClientLink {
public:
    ClientLink(TcpSocket socket, Duration patience);

    /// What has arrived and is not yet used. Its user removes from the front what it has used.
    std::string_view& input() { return input_; }

    enum class Received { Bytes, End, Late };

    /// Adds to `input`, which may move. `End` when the client will send no more, `Late` when `deadline`
    /// came first.
    Task<Received> receive(Deadline deadline);

    /// Unwinds the task, as if cancelled, when the client is gone or has taken nothing for the patience.
    Task<> send(std::string_view bytes);

    /// Whether the client has closed its side, as far as can be told without waiting.
    bool has_left();

    /// Ends when the client closes its side. Cancelling it loses no input.
    Task<> until_left();

    /// Ends our side, and drops for a moment what still comes: closing on unread input resets the connection,
    /// and the client could lose the reply.
    Task<> finish();

private:
    Task<> drop_input();
    asio::mutable_buffer free_space();
    void commit(std::size_t count);

    TcpSocket socket_;
    Duration patience_;
    std::vector<char> buffer_;
    std::string_view input_;  ///< A part of `buffer_`.
};

}  // namespace orva
