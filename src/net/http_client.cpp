#include "net/http_client.h"

#include <functional>
#include <utility>

#include <boost/asio/io_context.hpp>

#include "async/event_loop.h"
#include "async/notifier.h"
#include "async/timer.h"
#include "net/charset.h"
#include "net/inbox.h"
#include "net/transfer_thread.h"
#include "support/text.h"

namespace orva {

/// The event loop's end of one exchange. Destroying it abandons what has not arrived yet.
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    Transfer(EventLoop& loop, ClientRequest request)
        : thread_(asio::use_service<TransferThread>(static_cast<asio::execution_context&>(loop.context()))),
          loop_(loop.handle()),
          stall_timeout_(request.stall_timeout) {
        thread_.start(std::move(request), inbox_);
    }

    ~Transfer() { abandon(); }

    const ResponseHead& head() const { return head_; }

    Task<ClientResult<void>> receive_head() {
        head_ = CO_TRY(co_await receive(&Inbox::take_head));
        co_return ClientResult<void>();
    }

    Task<ClientResult<std::string>> receive_body() {
        bool waited = false;
        auto bytes = co_await receive(&Inbox::take_body, &waited);
        if (inbox_->take_refusal()) thread_.resume(inbox_);
        // A server that is always ahead of its reader must not keep the loop to itself. A read that waited
        // has let the others go already.
        if (!waited) co_await yield_now();
        co_return bytes;
    }

    void abandon() {
        if (!inbox_->has_ended()) thread_.abandon(inbox_);
    }

private:
    /// Notes in `waited` whether nothing had arrived yet.
    template <class T>
    Task<ClientResult<T>> receive(std::optional<ClientResult<T>> (Inbox::*take)(), bool* waited = nullptr) {
        // The time that the reader spent elsewhere is not the server's silence.
        inbox_->note_activity();
        if (!has_waker_) {
            inbox_->set_waker(waker());
            has_waker_ = true;
        }
        for (bool first = true;; first = false) {
            if (auto taken = std::invoke(take, *inbox_)) {
                if (waited) *waited = !first;
                co_return *std::move(taken);
            }
            const auto deadline = stall_deadline();
            if (deadline <= Clock::now()) co_return fail(give_up());
            co_await delivered_.wait(deadline);
        }
    }

    Inbox::Waker waker() {
        return [loop = loop_, weak = weak_from_this()] {
            loop.post([weak] {
                // Called by the loop itself, so the reader can go on at once rather than after one more turn.
                if (const auto self = weak.lock()) self->delivered_.notify_now();
            });
        };
    }

    Deadline stall_deadline() const {
        return stall_timeout_ ? inbox_->last_activity() + *stall_timeout_ : never;
    }

    ClientError give_up() {
        abandon();
        return {ClientError::Kind::Timeout, fmt::format("no data moved for {} ms", stall_timeout_->count())};
    }

    TransferThread& thread_;
    LoopHandle loop_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    std::optional<Duration> stall_timeout_;
    Notifier delivered_;
    ResponseHead head_;
    bool has_waker_ = false;
};

ClientResponse::ClientResponse(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

int ClientResponse::status() const {
    return transfer_->head().status;
}

const Headers& ClientResponse::headers() const {
    return transfer_->head().headers;
}

std::optional<std::uint64_t> ClientResponse::content_length() const {
    return parse_integer<std::uint64_t>(headers().find("Content-Length").value_or(""));
}

Task<ClientResult<std::string>> ClientResponse::read_some() {
    return transfer_->receive_body();
}

Task<ClientResult<std::string>> ClientResponse::read_all(std::size_t limit) {
    std::string body;
    while (true) {
        const auto bytes = CO_TRY(co_await read_some());
        if (bytes.empty()) co_return body;
        if (bytes.size() > limit - body.size()) break;
        body += bytes;
    }
    transfer_->abandon();
    co_return fail(ClientError{ClientError::Kind::TooLarge, fmt::format("body exceeds {} bytes", limit)});
}

Task<ClientResult<std::string>> ClientResponse::read_up_to(std::size_t limit) {
    std::string body;
    while (body.size() < limit) {
        const auto bytes = CO_TRY(co_await read_some());
        if (bytes.empty()) break;
        body.append(bytes, 0, limit - body.size());
    }
    transfer_->abandon();
    co_return body;
}

Task<ClientResult<std::string>> ClientResponse::read_text(std::size_t limit) {
    const auto bytes = CO_TRY(co_await read_all(limit));
    co_return decode_body(bytes, headers().find("Content-Type").value_or(""));
}

Task<ClientResult<ClientResponse>> send_request(ClientRequest request) {
    auto transfer = std::make_shared<Transfer>(EventLoop::current(), std::move(request));
    CO_TRY(co_await transfer->receive_head());
    co_return ClientResponse(std::move(transfer));
}

std::string describe_status(int status) {
    const auto phrase = reason_phrase(status);
    return fmt::format("{} {}", status, phrase.empty() ? "<unknown status code>" : phrase);
}

}  // namespace orva
