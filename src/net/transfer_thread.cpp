#include "net/transfer_thread.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/asio/detail/socket_holder.hpp>
#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/generic/datagram_protocol.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <curl/curl.h>

#include "net/sockets.h"

namespace orva {
namespace {

using boost::asio::ip::tcp;

/// How Asio is told of a socket that libcurl reads and writes itself, and that Asio only waits on. As a
/// stream socket, it would wait for data on Windows through an overlapped read of no bytes, whose end Wine
/// now and then never reports, not even once the socket is closed; and a context waits for the end of each
/// such read before it can be destroyed. As a datagram socket, it waits for data through select, as it does
/// for room to send.
using WaitingSocket = boost::asio::generic::datagram_protocol::socket;

constexpr long max_idle_connections = 32;
constexpr std::size_t commands_per_turn = 16;

/// How often a socket that libcurl made itself is looked at. Only its name resolver makes one, to say that
/// a name has been looked up.
constexpr std::chrono::milliseconds unowned_poll_interval{1};

enum Readiness : std::size_t { Readable, Writable, Failed };

constexpr std::array<WaitingSocket::wait_type, 3> wait_types{
    WaitingSocket::wait_read, WaitingSocket::wait_write, WaitingSocket::wait_error};

/// What libcurl is told of each. A failure is for libcurl to find out, once it has been woken.
constexpr std::array<int, 3> reported_events{CURL_CSELECT_IN, CURL_CSELECT_OUT, 0};

/// What libcurl must have asked for, for a readiness to concern it. A failed connection attempt shows only
/// as a failure on some systems.
constexpr std::array<int, 3> wanted_events{CURL_POLL_IN, CURL_POLL_OUT, CURL_POLL_OUT};

curl_socket_t to_curl(std::uintptr_t socket) {
    return static_cast<curl_socket_t>(socket);
}

}  // namespace

/// A socket that this thread made for libcurl, and what libcurl waits for on it.
struct TransferThread::Connection {
    explicit Connection(WaitingSocket opened)
        : socket(std::move(opened)), handle(static_cast<Socket>(socket.native_handle())) {}

    WaitingSocket socket;
    Socket handle;
    int wanted = 0;
    std::array<bool, 3> awaiting{};
    bool closed = false;
};

TransferThread::TransferThread(boost::asio::execution_context& loop)
    : service(loop),
      work_(context_.get_executor()),
      timeout_(context_),
      unowned_poll_(context_),
      multi_(curl_multi_init()) {
    [[maybe_unused]] static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (!multi_) throw std::runtime_error("the HTTP client cannot start");

    const curl_socket_callback on_socket = [](CURL*, curl_socket_t socket, int wanted, void* self, void*) {
        static_cast<TransferThread*>(self)->watch(static_cast<Socket>(socket), wanted);
        return 0;
    };
    const curl_multi_timer_callback on_timer = [](CURLM*, long milliseconds, void* self) {
        static_cast<TransferThread*>(self)->set_timeout(milliseconds);
        return 0;
    };
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, max_idle_connections);
    thread_ = std::thread([this] { context_.run(); });
}

TransferThread::~TransferThread() {
    shutdown();
    // It closes the idle connections through this object, which therefore must still be whole.
    curl_multi_cleanup(multi_);
}

void TransferThread::start(ClientRequest request, std::shared_ptr<Inbox> inbox) {
    queue([this, request = std::move(request), inbox = std::move(inbox)]() mutable {
        auto exchange = CurlExchange::prepare(std::move(request), inbox);
        if (!exchange) return inbox->deliver_end(fail(exchange.error()));
        CURL* easy = (*exchange)->handle();

        const curl_opensocket_callback on_open = [](void* self, curlsocktype, curl_sockaddr* address) {
            return to_curl(
                static_cast<TransferThread*>(self)->open_socket(address->family, address->socktype));
        };
        const curl_closesocket_callback on_close = [](void* self, curl_socket_t socket) {
            static_cast<TransferThread*>(self)->close_socket(static_cast<Socket>(socket));
            return 0;
        };
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, on_open);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, on_close);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);

        exchanges_.emplace(inbox.get(), *std::move(exchange));
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) end_exchange(inbox.get(), CURLE_FAILED_INIT);
    });
}

void TransferThread::resume(std::shared_ptr<Inbox> inbox) {
    queue([this, inbox = std::move(inbox)] {
        const auto found = exchanges_.find(inbox.get());
        if (found == exchanges_.end()) return;
        const CURLcode code = curl_easy_pause(found->second->handle(), CURLPAUSE_CONT);
        if (code != CURLE_OK) end_exchange(inbox.get(), code);
    });
}

void TransferThread::abandon(std::shared_ptr<Inbox> inbox) {
    queue([this, inbox = std::move(inbox)] { end_exchange(inbox.get(), CURLE_ABORTED_BY_CALLBACK); });
}

void TransferThread::shutdown() {
    if (stopping_.exchange(true)) return;
    boost::asio::post(context_, [this] {
        while (!exchanges_.empty()) end_exchange(exchanges_.begin()->first, CURLE_ABORTED_BY_CALLBACK);
        work_.reset();
        context_.stop();
    });
    thread_.join();
}

void TransferThread::queue(std::function<void()> command) {
    if (stopping_) return;
    const std::scoped_lock lock(commands_mutex_);
    commands_.push_back(std::move(command));
    if (commands_.size() == 1) boost::asio::post(context_, [this] { run_commands(); });
}

// A few at a time, so that the sockets of the transfers started so far have their turn in between: a
// burst of requests would otherwise all be prepared before the first is sent.
void TransferThread::run_commands() {
    std::unique_lock lock(commands_mutex_);
    const auto count = std::min(commands_.size(), commands_per_turn);
    std::vector<std::function<void()>> commands(std::make_move_iterator(commands_.begin()),
                                                std::make_move_iterator(commands_.begin() + count));
    commands_.erase(commands_.begin(), commands_.begin() + count);
    if (!commands_.empty()) boost::asio::post(context_, [this] { run_commands(); });
    lock.unlock();
    for (const auto& command : commands) command();
}

void TransferThread::end_exchange(const Inbox* inbox, int code) {
    const auto entry = exchanges_.extract(inbox);
    if (!entry) return;
    curl_multi_remove_handle(multi_, entry.mapped()->handle());
    entry.mapped()->complete(code);
}

void TransferThread::act(Socket socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, to_curl(socket), events, &running);
    collect_finished();
}

void TransferThread::collect_finished() {
    int remaining = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &remaining)) {
        void* inbox = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &inbox);
        end_exchange(static_cast<const Inbox*>(inbox), message->data.result);
    }
}

TransferThread::Socket TransferThread::open_socket(int family, int type) {
    const auto protocol = family == tcp::v6().family() ? tcp::v6() : tcp::v4();
    if (family != protocol.family() || type != protocol.type()) return static_cast<Socket>(CURL_SOCKET_BAD);
    namespace detail = boost::asio::detail;
    ErrorCode error;
    detail::socket_holder opened(
        detail::socket_ops::socket(protocol.family(), protocol.type(), protocol.protocol(), error));
    WaitingSocket socket(context_);
    if (!error) {
        socket.assign(boost::asio::generic::datagram_protocol(protocol.family(), protocol.protocol()),
                      opened.get(), error);
    }
    if (!error) opened.release();
    // Also makes a wait that `await_readiness` does not block.
    if (!error) socket.non_blocking(true, error);
    if (error) return static_cast<Socket>(CURL_SOCKET_BAD);

    auto connection = std::make_shared<Connection>(std::move(socket));
    unowned_.erase(connection->handle);
    return connections_.insert_or_assign(connection->handle, connection).first->first;
}

void TransferThread::close_socket(Socket socket) {
    const auto found = connections_.find(socket);
    if (found == connections_.end()) return;
    const auto connection = found->second;
    connections_.erase(found);
    connection->closed = true;
    ErrorCode ignored;
    connection->socket.close(ignored);
}

void TransferThread::watch(Socket socket, int wanted) {
    if (const auto found = connections_.find(socket); found != connections_.end()) {
        found->second->wanted = wanted == CURL_POLL_REMOVE ? 0 : wanted;
        return await_readiness(found->second);
    }
    if (wanted == CURL_POLL_REMOVE) {
        unowned_.erase(socket);
    } else {
        unowned_[socket] = wanted;
        poll_unowned_sockets();
    }
}

void TransferThread::set_timeout(long milliseconds) {
    if (milliseconds < 0) {
        timeout_.cancel();
        return;
    }
    // libcurl may not be called from within its callbacks, so even an expired timeout is waited for.
    timeout_.expires_after(std::chrono::milliseconds(milliseconds));
    timeout_.async_wait([this](const ErrorCode& error) {
        if (!error) act(static_cast<Socket>(CURL_SOCKET_TIMEOUT), 0);
    });
}

/// The reactor reports only changes of readiness, so a socket that is ready already is not waited for.
void TransferThread::await_readiness(const std::shared_ptr<Connection>& connection) {
    for (const Readiness readiness : {Readable, Writable, Failed}) {
        bool& awaiting = connection->awaiting.at(readiness);
        if (connection->closed || awaiting || (connection->wanted & wanted_events.at(readiness)) == 0)
            continue;
        awaiting = true;
        const auto wait_type = wait_types.at(readiness);
        ErrorCode not_ready = boost::asio::error::would_block;
        if (readiness != Failed) connection->socket.wait(wait_type, not_ready);
        if (!not_ready) {
            boost::asio::post(context_,
                              [this, connection, readiness] { on_ready(connection, readiness, false); });
            continue;
        }
        connection->socket.async_wait(wait_type, [this, connection, readiness](const ErrorCode& error) {
            on_ready(connection, readiness, error == boost::asio::error::operation_aborted);
        });
    }
}

void TransferThread::on_ready(const std::shared_ptr<Connection>& connection, int readiness, bool cancelled) {
    const auto index = static_cast<std::size_t>(readiness);
    connection->awaiting.at(index) = false;
    if (cancelled || connection->closed) return;
    if ((connection->wanted & wanted_events.at(index)) != 0)
        act(connection->handle, reported_events.at(index));
    await_readiness(connection);
}

void TransferThread::poll_unowned_sockets() {
    if (polling_unowned_ || unowned_.empty()) return;
    polling_unowned_ = true;
    unowned_poll_.expires_after(unowned_poll_interval);
    unowned_poll_.async_wait([this](const ErrorCode& error) {
        polling_unowned_ = false;
        if (error) return;
        std::vector<Socket> sockets;
        for (const auto& [socket, wanted] : unowned_) sockets.push_back(socket);
        for (const Socket socket : sockets) {
            if (unowned_.contains(socket)) act(socket, 0);
        }
        poll_unowned_sockets();
    });
}

}  // namespace orva
