#pragma once

// Where the event loop and the transfer thread meet. Private to the HTTP client.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace orva {

struct ResponseHead {
    int status = 0;
    Headers headers;
};

/// What has arrived of one response and has not been read yet. Safe from any thread.
class Inbox {
public:
    /// Called on the delivering thread.
    using Waker = std::function<void()>;

    void deliver_head(ResponseHead head);
    /// Refuses the bytes when it is full; the sender then pauses until the reader resumes it.
    [[nodiscard]] bool deliver_body(std::string_view bytes);
    void deliver_end(ClientResult<void> outcome);

    void note_activity() { last_activity_ = Clock::now(); }
    Clock::time_point last_activity() const { return last_activity_; }

    /// What the next delivery calls after a take that found nothing. Set it before the first take.
    void set_waker(Waker waker);

    /// Both give nothing while there is nothing to give, and then have the next delivery call the waker.
    std::optional<ClientResult<ResponseHead>> take_head();
    /// Empty at the end of the body.
    std::optional<ClientResult<std::string>> take_body();

    /// Whether bytes were refused since the last call.
    bool take_refusal() { return refused_.exchange(false); }
    bool has_ended() const;

private:
    void wake_reader();

    mutable std::mutex mutex_;
    std::optional<ResponseHead> head_;
    std::string body_;
    std::optional<ClientResult<void>> outcome_;
    Waker waker_;
    bool reader_waits_ = false;
    std::atomic<bool> refused_ = false;
    std::atomic<Clock::time_point> last_activity_ = Clock::time_point();
};

}  // namespace orva
