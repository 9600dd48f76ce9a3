#include "net/transfer_thread.h"

#include <limits>
#include <stdexcept>
#include <utility>

#include <curl/curl.h>

namespace orva {
namespace {

constexpr long max_idle_connections = 32;

/// On Windows libcurl waits for the moment when a socket has room again, and an upload that misses it
/// would stand still for ever.
constexpr int longest_busy_wait_ms = 100;

CURLM* open_multi() {
    [[maybe_unused]] static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLM* multi = curl_multi_init();
    // Without descriptors for its wake-up pair the handle exists, but would never hear of a request.
    if (curl_multi_wakeup(multi) != CURLM_OK) {
        curl_multi_cleanup(multi);
        throw std::runtime_error("the HTTP client cannot start");
    }
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, max_idle_connections);
    return multi;
}

}  // namespace

TransferThread::TransferThread(boost::asio::execution_context& loop)
    : service(loop), multi_(open_multi()), thread_([this] { run(); }) {}

TransferThread::~TransferThread() {
    shutdown();
    curl_multi_cleanup(multi_);
}

void TransferThread::start(ClientRequest request, std::shared_ptr<Inbox> inbox) {
    queue([this, request = std::move(request), inbox = std::move(inbox)]() mutable {
        auto exchange = CurlExchange::prepare(std::move(request), inbox);
        if (!exchange) return inbox->deliver_end(fail(exchange.error()));
        CURL* easy = (*exchange)->handle();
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
    curl_multi_wakeup(multi_);
    thread_.join();
}

void TransferThread::queue(std::function<void()> command) {
    if (stopping_) return;
    {
        const std::scoped_lock lock(commands_mutex_);
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_);
}

void TransferThread::run() {
    while (!stopping_) {
        run_commands();
        int running = 0;
        curl_multi_perform(multi_, &running);
        collect_finished();
        // libcurl shortens the wait to its own next deadline.
        const int longest_wait = running > 0 ? longest_busy_wait_ms : std::numeric_limits<int>::max();
        curl_multi_poll(multi_, nullptr, 0, longest_wait, nullptr);
    }
    while (!exchanges_.empty()) end_exchange(exchanges_.begin()->first, CURLE_ABORTED_BY_CALLBACK);
}

void TransferThread::run_commands() {
    std::unique_lock lock(commands_mutex_);
    const auto commands = std::exchange(commands_, {});
    lock.unlock();
    for (const auto& command : commands) command();
}

void TransferThread::collect_finished() {
    int remaining = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &remaining)) {
        void* inbox = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &inbox);
        end_exchange(static_cast<const Inbox*>(inbox), message->data.result);
    }
}

void TransferThread::end_exchange(const Inbox* inbox, int code) {
    const auto entry = exchanges_.extract(inbox);
    if (!entry) return;
    curl_multi_remove_handle(multi_, entry.mapped()->handle());
    entry.mapped()->complete(code);
}

}  // namespace orva
