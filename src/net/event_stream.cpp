#include "net/event_stream.h"

#include "async/timeout.h"
#include "async/timer.h"

namespace orva {
namespace {

void append_event(std::string& message, std::string_view data) {
    while (true) {
        const std::size_t line_end = std::min(data.find('\n'), data.find('\r'));
        message.append("data: ").append(data.substr(0, line_end)).push_back('\n');
        if (line_end == std::string_view::npos) break;
        data.remove_prefix(line_end + (data.substr(line_end).starts_with("\r\n") ? 2 : 1));
    }
    message.push_back('\n');
}

}  // namespace

Task<> EventWriter::send(std::string_view data) {
    add(data);
    return flush();
}

void EventWriter::add(std::string_view data) {
    append_event(queued_, data);
}

Task<> EventWriter::flush() {
    if (queued_.empty()) co_return;
    co_await write(queued_);
    // Keeps its room for the next events.
    queued_.clear();
}

Task<> EventWriter::write(std::string_view message) {
    const auto turn = co_await turn_.lock();
    co_await body_.write(message);
    last_write_ = Clock::now();
}

Task<> EventWriter::ping_when_silent(Duration interval) {
    while (true) {
        co_await sleep_until(last_write_ + interval);
        if (Clock::now() >= last_write_ + interval) co_await write(": ping\n\n");
    }
}

Task<> EventWriter::run(BodyWriter& body, Duration keep_alive, Producer<EventWriter> producer) {
    EventWriter events(body);
    std::optional<AsyncMutex::Guard> last_turn;
    const auto produce = [](Task<> production, AsyncMutex& turns, auto& kept) -> Task<> {
        co_await std::move(production);
        // Keeps the turn to the end, so that no comment is cancelled half written.
        kept.emplace(co_await turns.lock());
    };
    co_await race(produce(producer(events), events.turn_, last_turn), events.ping_when_silent(keep_alive));
}

Response event_stream_with(Duration keep_alive, Producer<EventWriter> producer) {
    Response response =
        streamed_response("text/event-stream", EventWriter::run, keep_alive, std::move(producer));
    response.headers.add("cache-control", "no-cache");
    return response;
}

}  // namespace orva
