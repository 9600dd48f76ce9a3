/*
 * Serves scripted replies over HTTP from a thread with its own event loop. For each request,
 * answer() reads the body, next_reply() records it and picks a reply, and play() writes the steps.
 * The script, the chooser and the recorded requests are shared under the mutex. The release count
 * and the notifiers have no lock: they are touched on the loop's thread only, which other threads
 * reach by posting to it.
 */
#include "tests/support/model_server.h"

#include <atomic>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "async/event_loop.h"
#include "async/notifier.h"
#include "async/timer.h"
#include "tests/support/test_server.h"

namespace orva::test {

using Step = ModelReply::Step;

/// The server's thread, and what it shares with the test.
class ModelServer::Stage {
public:
    Stage() {
        std::promise<void> listening;
        auto started = listening.get_future();
        thread_ = std::thread([this, listening = std::move(listening)]() mutable { run(listening); });
        // Until then neither loop_ nor port may be read by another thread.
        started.wait();
    }

    ~Stage() {
        // Posted, so that the wait in serve() ends on the loop's own thread. The join keeps the
        // members alive until the loop is done with them.
        loop_.post([this] { stop_.notify(); });
        thread_.join();
    }

    void release() {
        loop_.post([this] {
            // Counted, so a release that comes before its hold is not lost.
            ++releases_;
            released_.notify();
        });
    }

    std::uint16_t port = 0;
    std::atomic<std::size_t> open_replies = 0;

    std::mutex mutex;
    std::deque<ModelReply> script;
    std::function<ModelReply(const ModelRequest&)> choose;
    std::vector<ModelRequest> requests;

private:
    /// Counts a reply as open for as long as it lives.
    using Opening = std::shared_ptr<void>;

    void run(std::promise<void>& listening) {
        EventLoop loop;
        loop_ = loop.handle();
        loop.run(serve(listening));
    }

    Task<> serve(std::promise<void>& listening) {
        Router router;
        // A GET is answered too, so that the server can stand in for a page that a tool fetches.
        for (const Method method : {Method::Post, Method::Get}) {
            router.add(
                method, "/{*path}", [this](const Request& request) { return answer(request); }, {},
                std::numeric_limits<std::uint32_t>::max());
        }
        const TestServer server(std::move(router));
        // Stored before set_value, which the constructor waits for, so reading it later needs no
        // lock.
        port = server.port();
        listening.set_value();
        co_await stop_.wait();
    }

    Task<Response> answer(const Request& request) {
        const auto text = co_await request.read_body();
        // A body that cannot be read is neither recorded nor given a reply from the script.
        if (!text) co_return to_response(text.error());
        ++open_replies;
        // The deleter runs even for a null pointer, once the last owner is gone. The count thus
        // falls whether the reply is played out, cut or abandoned.
        Opening opening(nullptr, [this](void*) { --open_replies; });

        // A body that is not JSON, such as the empty one of a GET, is recorded as null.
        ModelRequest record{request.path, request.headers, parse_json(*text).value_or(Json())};
        const bool streamed = member(record.body, "stream") == true;
        const ModelReply reply = next_reply(std::move(record));
        auto steps = reply.steps(streamed);
        // Waiting here, before a response exists, holds back its head as well. The step is then
        // erased, or play() would wait for a second release. Without a stream, say("Ho").hold()
        // comes this way too, as its events were dropped.
        if (!steps.empty() && steps.front().kind == Step::Kind::Hold) {
            co_await wait_for_release();
            steps.erase(steps.begin());
        }
        std::string type =
            reply.type().empty() ? (streamed ? "text/event-stream" : "application/json") : reply.type();
        auto response = streamed_response(std::move(type), std::bind_front(&Stage::play, this),
                                          std::move(steps), reply.interval(), std::move(opening));
        response.status = reply.status();
        co_return response;
    }

    ModelReply next_reply(ModelRequest request) {
        std::unique_lock lock(mutex);
        // Recorded under the same lock that takes the reply, so the order of requests matches the
        // order of the script.
        requests.push_back(request);
        if (!script.empty()) {
            ModelReply reply = std::move(script.front());
            script.pop_front();
            return reply;
        }
        // Copied, and called without the lock, so a chooser may itself call requests() or script()
        // on the server.
        const auto chooser = choose;
        lock.unlock();
        return chooser ? chooser(request) : refuses(400, "the script has no reply left");
    }

    // The unnamed parameter keeps the reply counted as open for as long as this coroutine lives.
    Task<> play(BodyWriter& body, std::vector<Step> steps, Duration interval, Opening) {
        Deadline next = Clock::now();
        for (const Step& step : steps) {
            if (step.kind == Step::Kind::Cut) throw_cancellation();
            if (step.kind == Step::Kind::Hold) {
                co_await wait_for_release();
                // Starts the pace anew; otherwise the steps that fell due during the hold would go
                // out at once.
                next = Clock::now();
                continue;
            }
            // Sleeps until the old value and moves `next` on. At 10 ms the steps start at 0, 10
            // and 20 ms, however long the writes between them take.
            if (interval > 0ms) co_await sleep_until(std::exchange(next, next + interval));
            co_await body.write(step.bytes);
        }
    }

    // One release may wake several waiting replies. The first takes it, and the others find the
    // count at 0 and wait again.
    Task<> wait_for_release() {
        while (releases_ == 0) co_await released_.wait();
        --releases_;
    }

    LoopHandle loop_;
    Notifier stop_;
    Notifier released_;
    std::size_t releases_ = 0;
    std::thread thread_;
};

ModelServer::ModelServer(std::initializer_list<ModelReply> script) : stage_(std::make_unique<Stage>()) {
    this->script(script);
}

// Defined here because unique_ptr needs the complete Stage to delete it.
ModelServer::~ModelServer() = default;

void ModelServer::script(std::initializer_list<ModelReply> replies) {
    const std::scoped_lock lock(stage_->mutex);
    stage_->script.insert(stage_->script.end(), replies);
}

void ModelServer::otherwise(ModelReply reply) {
    const auto shared = std::make_shared<const ModelReply>(std::move(reply));
    otherwise([shared](const ModelRequest&) { return *shared; });
}

void ModelServer::otherwise(std::function<ModelReply(const ModelRequest&)> choose) {
    const std::scoped_lock lock(stage_->mutex);
    stage_->choose = std::move(choose);
}

void ModelServer::release() {
    stage_->release();
}

std::string ModelServer::base_url() const {
    return fmt::format("http://127.0.0.1:{}/v1", stage_->port);
}

OpenAiSettings ModelServer::settings(std::string name) const {
    return {
        .name = std::move(name), .api_key = "test-key", .base_url = base_url(), .retry_delays = {1ms, 1ms}};
}

std::shared_ptr<OpenAiProvider> ModelServer::provider(std::string name) const {
    return std::make_shared<OpenAiProvider>(settings(std::move(name)));
}

std::vector<ModelRequest> ModelServer::requests() const {
    // The caller gets a copy, which later requests do not change.
    const std::scoped_lock lock(stage_->mutex);
    return stage_->requests;
}

std::size_t ModelServer::request_count() const {
    const std::scoped_lock lock(stage_->mutex);
    return stage_->requests.size();
}

std::size_t ModelServer::open_replies() const {
    return stage_->open_replies;
}

}  // namespace orva::test
