#include "net/client_link.h"

#include <algorithm>
#include <optional>

#include "async/deadlines.h"
#include "async/event_loop.h"
#include "async/timeout.h"

namespace orva {
namespace {

constexpr std::size_t first_buffer_size = 2 * 1024;
constexpr std::size_t bulk_buffer_size = 64 * 1024;
constexpr Duration linger_limit = 5s;

/// Ends what waits on a socket when `deadline` comes first, on the loop's one timer of deadlines.
class Cutoff {
public:
    Cutoff(TcpSocket& socket, Deadline deadline) : socket_(socket) {
        if (deadline != never) entry_ = deadlines().add(deadline, [this] { cut(); });
    }
    Cutoff(const Cutoff&) = delete;
    Cutoff& operator=(const Cutoff&) = delete;
    ~Cutoff() {
        if (entry_) deadlines().remove(*entry_);
    }

    /// Whether the deadline came, and with it an `operation_aborted` for every wait on the socket.
    bool came() const { return came_; }

private:
    static Deadlines& deadlines() { return EventLoop::current().deadlines(); }

    void cut() {
        entry_.reset();
        came_ = true;
        ErrorCode ignored;
        socket_.cancel(ignored);
    }

    TcpSocket& socket_;
    std::optional<Deadlines::Entry> entry_;
    bool came_ = false;
};

}  // namespace

ClientLink::ClientLink(TcpSocket socket, Duration patience)
    // NOLINTNEXTLINE(bugprone-string-constructor): the empty view marks where the input will start
    : socket_(std::move(socket)), patience_(patience), buffer_(first_buffer_size), input_(buffer_.data(), 0) {
    socket_.non_blocking(true);
}

asio::mutable_buffer ClientLink::free_space() {
    const bool was_filled = input_.data() + input_.size() == buffer_.data() + buffer_.size();
    const std::size_t kept = input_.size();
    if (input_.data() != buffer_.data()) std::ranges::copy(input_, buffer_.data());
    if (kept == buffer_.size() || (was_filled && buffer_.size() < bulk_buffer_size)) {
        buffer_.resize(2 * buffer_.size());
    }
    input_ = {buffer_.data(), kept};
    return asio::buffer(buffer_) + kept;
}

void ClientLink::commit(std::size_t count) {
    input_ = {input_.data(), input_.size() + count};
}

Task<ClientLink::Received> ClientLink::receive(Deadline deadline) {
    Cutoff cutoff(socket_, deadline);
    const auto [error, count] = co_await socket_.async_read_some(free_space(), with_error);
    if (error == asio::error::operation_aborted && cutoff.came()) co_return Received::Late;
    unwind_if_cancelled(error);
    commit(count);
    co_return error ? Received::End : Received::Bytes;
}

Task<> ClientLink::send(std::string_view bytes) {
    // What the socket takes at once costs no trip through the loop.
    ErrorCode refused;
    bytes.remove_prefix(socket_.write_some(asio::buffer(bytes), refused));
    if (refused && refused != asio::error::would_block) throw_cancellation();
    while (!bytes.empty()) {
        Cutoff cutoff(socket_, Clock::now() + patience_);
        const auto [error, count] = co_await socket_.async_write_some(asio::buffer(bytes), with_error);
        if (error) throw_cancellation();
        bytes.remove_prefix(count);
    }
}

bool ClientLink::has_left() {
    ErrorCode error;
    while (!error && input_.size() < bulk_buffer_size) commit(socket_.read_some(free_space(), error));
    // A client that floods us with requests while a reply is being streamed is as good as gone.
    return error != asio::error::would_block;
}

Task<> ClientLink::until_left() {
    do {
        const auto [error] = co_await socket_.async_wait(TcpSocket::wait_read, with_error);
        unwind_if_cancelled(error);
    } while (!has_left());
}

Task<> ClientLink::finish() {
    ErrorCode ignored;
    socket_.shutdown(TcpSocket::shutdown_send, ignored);
    co_await with_timeout(linger_limit, drop_input());
}

Task<> ClientLink::drop_input() {
    while (co_await receive(never) == Received::Bytes) input_.remove_prefix(input_.size());
}

}  // namespace orva
