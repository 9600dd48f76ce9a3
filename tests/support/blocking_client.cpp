#include "tests/support/blocking_client.h"

#include <future>
#include <thread>

#include "async/spawn.h"
#include "async/timeout.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva::test {
namespace {

constexpr Duration patience = 60s;
constexpr std::size_t body_limit = std::size_t{1} << 30;

Task<ClientResult<Reply>> exchange(ClientRequest request) {
    ClientResponse response = CO_TRY(co_await send_request(std::move(request)));
    std::string body = CO_TRY(co_await response.read_all(body_limit));
    Json json = parse_json(body).value_or(Json());
    co_return Reply{response.status(), response.headers(), std::move(body), std::move(json)};
}

/// Nothing for a block of comments.
std::optional<StreamEvent> parse_event(std::string_view block) {
    StreamEvent event;
    std::vector<std::string_view> data;
    for (const std::string_view line : lines(block)) {
        auto [field, value] = split_once(line, ":").value_or(std::pair(line, std::string_view()));
        value = strip_prefix(value, " ").value_or(value);
        if (field == "event") event.name = value;
        if (field == "data") data.push_back(value);
    }
    if (data.empty() && event.name.empty()) return std::nullopt;
    event.data = join(data, "\n");
    event.json = parse_json(event.data).value_or(Json());
    return event;
}

}  // namespace

class ClientThread {
public:
    ClientThread() {
        std::promise<LoopHandle> started;
        auto handle = started.get_future();
        thread_ = std::thread([this, started = std::move(started)]() mutable {
            EventLoop loop;
            started.set_value(loop.handle());
            loop.run(wait_for_stop());
        });
        loop_ = handle.get();
    }

    ~ClientThread() {
        loop_.post([this] {
            stopping_ = true;
            stop_.notify();
        });
        thread_.join();
    }

    template <class T>
    ClientResult<T> run(Task<ClientResult<T>> task) {
        const auto outcome = std::make_shared<std::promise<ClientResult<T>>>();
        auto waiting = outcome->get_future();
        loop_.post([&task, outcome] { spawn_detached(deliver(std::move(task), outcome)); });
        return waiting.get();
    }

    /// A response may be destroyed only on the loop that asked for it.
    void destroy(ClientResponse* response) {
        loop_.post([response] { delete response; });
    }

private:
    template <class T>
    static Task<> deliver(Task<T> task, std::shared_ptr<std::promise<T>> outcome) {
        auto result = co_await with_timeout(patience, std::move(task));
        outcome->set_value(result ? *std::move(result)
                                  : T(fail(ClientError{ClientError::Kind::Timeout, "no answer in time"})));
    }

    Task<> wait_for_stop() {
        while (!stopping_) co_await stop_.wait();
    }

    LoopHandle loop_;
    Notifier stop_;
    bool stopping_ = false;
    std::thread thread_;
};

BlockingClient::BlockingClient() : thread_(std::make_shared<ClientThread>()) {}

ClientResult<Reply> BlockingClient::try_send(ClientRequest request) const {
    return thread_->run(exchange(std::move(request)));
}

EventReader BlockingClient::open_events(ClientRequest request) const {
    EventReader reader;
    const auto open = [&]() -> Task<ClientResult<void>> {
        ClientResponse response = CO_TRY(co_await send_request(std::move(request)));
        reader.head_ = {.status = response.status(), .headers = response.headers()};
        reader.response_.reset(new ClientResponse(std::move(response)),
                               [thread = thread_](ClientResponse* left) { thread->destroy(left); });
        co_return ClientResult<void>();
    };
    reader.thread_ = thread_;
    must(thread_->run(open()));
    return reader;
}

std::optional<std::string> EventReader::next_block() {
    while (!contains(unread_, "\n\n")) {
        if (!response_) return std::nullopt;
        const std::string bytes = must(thread_->run(response_->read_some()));
        if (bytes.empty()) close();
        unread_ += bytes;
    }
    std::string block = unread_.substr(0, unread_.find("\n\n") + 2);
    unread_.erase(0, block.size());
    return block;
}

std::optional<StreamEvent> EventReader::next() {
    // Heartbeats alone would keep this going for ever.
    const Deadline deadline = deadline_after(patience);
    while (const auto block = next_block()) {
        if (auto event = parse_event(*block)) return event;
        if (Clock::now() > deadline) throw std::runtime_error("no event in time");
    }
    return std::nullopt;
}

StreamEvent EventReader::next_where(const std::function<bool(const StreamEvent&)>& wanted) {
    const Deadline deadline = deadline_after(patience);
    std::string skipped;
    while (auto event = next()) {
        if (wanted(*event)) return *std::move(event);
        skipped += "\n" + event->data;
        if (Clock::now() > deadline) break;
    }
    throw std::runtime_error(fmt::format("the awaited event did not come (status {}); there were:{}{}",
                                         status(), skipped, unread_));
}

StreamEvent EventReader::next_containing(std::string_view text) {
    return next_where([text](const StreamEvent& event) { return contains(event.data, text); });
}

std::vector<StreamEvent> EventReader::rest() {
    std::vector<StreamEvent> events;
    while (auto event = next()) events.push_back(*std::move(event));
    return events;
}

}  // namespace orva::test
