#pragma once

// Private to the HTTP client.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "net/curl_exchange.h"
#include "net/inbox.h"

namespace orva {

/// The thread on which libcurl runs. It is a service of an event loop, so that it starts with the loop's
/// first request and has stopped delivering before the loop goes away. Calls only queue work for it.
///
/// The thread has an Asio loop of its own, which owns the connections' sockets and tells libcurl which of
/// them are ready, so that the time spent on an event does not grow with the number of transfers.
class TransferThread final : public boost::asio::execution_context::service {
public:
    using key_type = TransferThread;

    explicit TransferThread(boost::asio::execution_context& loop);
    ~TransferThread() override;

    /// `inbox` receives the response, and names the transfer in later calls.
    void start(ClientRequest request, std::shared_ptr<Inbox> inbox);
    /// Goes on with a transfer whose inbox was full.
    void resume(std::shared_ptr<Inbox> inbox);
    void abandon(std::shared_ptr<Inbox> inbox);

private:
    /// libcurl's socket handle.
    using Socket = std::uintptr_t;
    struct Connection;

    void shutdown() override;

    void queue(std::function<void()> command);
    void run_commands();
    void end_exchange(const Inbox* inbox, int code);

    /// Lets libcurl go on with what waited for `events` on `socket`.
    void act(Socket socket, int events);
    void collect_finished();

    // What libcurl asks of its sockets and its clock.
    Socket open_socket(int family, int type);
    void close_socket(Socket socket);
    void watch(Socket socket, int wanted);
    void set_timeout(long milliseconds);

    void await_readiness(const std::shared_ptr<Connection>& connection);
    void on_ready(const std::shared_ptr<Connection>& connection, int event, bool failed);
    void poll_unowned_sockets();

    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::steady_timer timeout_;
    /// The sockets that libcurl made for itself, such as its name resolver's, are looked at in turns.
    boost::asio::steady_timer unowned_poll_;
    bool polling_unowned_ = false;

    std::unordered_map<Socket, std::shared_ptr<Connection>> connections_;
    std::unordered_map<Socket, int> unowned_;

    /// libcurl's multi handle.
    void* multi_;
    std::unordered_map<const Inbox*, std::unique_ptr<CurlExchange>> exchanges_;

    std::mutex commands_mutex_;
    std::vector<std::function<void()>> commands_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace orva
