#pragma once

// Private to the HTTP client.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/execution_context.hpp>

#include "net/curl_exchange.h"
#include "net/inbox.h"

namespace orva {

/// The thread on which libcurl runs. It is a service of an event loop, so that it starts with the loop's
/// first request and has stopped delivering before the loop goes away. Calls only queue work for it.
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
    void shutdown() override;

    void queue(std::function<void()> command);
    void run();
    void run_commands();
    void collect_finished();
    void end_exchange(const Inbox* inbox, int code);

    /// libcurl's multi handle.
    void* multi_;
    std::unordered_map<const Inbox*, std::unique_ptr<CurlExchange>> exchanges_;

    std::mutex commands_mutex_;
    std::vector<std::function<void()>> commands_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace orva
