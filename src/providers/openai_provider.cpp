#include "providers/openai_provider.h"

#include "async/blocking.h"
#include "async/timer.h"
#include "net/http_client.h"
#include "providers/chat_completions.h"
#include "providers/stream_parser.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::size_t max_reply_bytes = std::size_t{256} * 1024 * 1024;
constexpr std::size_t max_refusal_bytes = std::size_t{1024} * 1024;
constexpr std::size_t raw_excerpt_bytes = 500;

/// How one attempt failed. What is worth repeating is not always what is reported as recoverable.
struct Failure {
    std::string code;
    std::string message;
    bool recoverable = false;
    bool retry = false;
};

template <class T>
using Attempt = Result<T, Failure>;

Failure network_failure(const ClientError& error) {
    return {
        .code = "NETWORK_ERROR",
        .message = fmt::format("Request failed: {}", error),
        .recoverable = error.kind == ClientError::Kind::Timeout || error.kind == ClientError::Kind::Connect,
        .retry = true};
}

Task<Failure> status_failure(ClientResponse response) {
    const int status = response.status();
    if (status == 429) co_return Failure{"RATE_LIMITED", "Rate limited by API", true, true};

    auto code = fmt::format("HTTP_{}", status);
    if (status >= 500 && status <= 599) {
        co_return Failure{std::move(code), "Server error: " + describe_status(status), true, true};
    }
    const auto body = co_await response.read_text(max_refusal_bytes);
    co_return Failure{std::move(code), body.value_or("Unknown error")};
}

std::string raw_excerpt(const std::string& text) {
    if (text.size() <= raw_excerpt_bytes) return text;
    return fmt::format("{}... ({} total chars)", first_bytes(text, raw_excerpt_bytes), text.size());
}

Attempt<ChatResponse> read_message(const Json& reply) {
    if (auto response = read_chat_response(reply)) return *std::move(response);
    return fail(Failure{"MISSING_MESSAGE", "Response missing 'choices[0].message'"});
}

Failure parse_failure(int status, const std::string& text, const std::string& reason) {
    return {.code = "PARSE_ERROR",
            .message = fmt::format("Failed to parse JSON (status {}): {} | Raw: {}", describe_status(status),
                                   reason, raw_excerpt(text)),
            .retry = true};
}

Attempt<ChatResponse> parse_reply(int status, const std::string& text) {
    const auto reply = parse_json(text);
    if (!reply) return fail(parse_failure(status, text, reply.error()));
    return read_message(*reply);
}

Task<Attempt<ChatResponse>> read_whole_reply(ClientResponse response) {
    auto text = (co_await response.read_text(max_reply_bytes)).value_or("");
    co_return co_await blocking(
        [status = response.status(), text = std::move(text)] { return parse_reply(status, text); });
}

/// Logs once for each reply the server's last counts, or that it brought none: a server may count in each
/// of its events, or never, and the log would otherwise gain a line for each of them.
class UsageLog {
public:
    void note(const std::vector<ChatStreamEvent>& events, std::size_t events_without_usage) {
        for (const ChatStreamEvent& event : events) {
            if (const auto* usage = std::get_if<chat_event::Usage>(&event)) last_ = *usage;
        }
        uncounted_ = uncounted_ || events_without_usage > 0;
    }

    void end_reply() const {
        if (last_) {
            log_error("[openai] Stream usage: prompt={}, completion={}", last_->prompt_tokens,
                      last_->completion_tokens);
        } else if (uncounted_) {
            log_error("[openai] No usage data in stream event");
        }
    }

private:
    std::optional<chat_event::Usage> last_;
    bool uncounted_ = false;
};

/// Reads the reply only as its events are asked for. The response goes with the stream, which abandons the
/// transfer and closes its connection, so that the server stops writing once nobody receives the reply.
class ReplyEvents final : public ChatStream::Source {
public:
    explicit ReplyEvents(ClientResponse response) : response_(std::move(response)) {}

    Task<std::optional<ChatStreamEvent>> next() override {
        while (next_ == events_.size()) {
            if (parser_.is_done()) co_return std::nullopt;
            const auto bytes = co_await response_.read_some();
            if (bytes) received_ += bytes->size();
            events_ = !bytes                        ? parser_.abort(bytes.error().message)
                      : received_ > max_reply_bytes ? parser_.abort("reply too large")
                      : bytes->empty()              ? parser_.finish()
                                                    : parser_.feed(*bytes);
            next_ = 0;
            usage_.note(events_, parser_.take_events_without_usage());
            if (parser_.is_done()) usage_.end_reply();
        }
        co_return std::move(events_[next_++]);
    }

private:
    ClientResponse response_;
    StreamParser parser_;
    UsageLog usage_;
    std::size_t received_ = 0;
    /// What the last bytes brought, and how many of those events were given.
    std::vector<ChatStreamEvent> events_;
    std::size_t next_ = 0;
};

/// The events of a reply that was read whole before any of them was asked for.
class GivenEvents final : public ChatStream::Source {
public:
    explicit GivenEvents(std::vector<ChatStreamEvent> events) : events_(std::move(events)) {}

    Task<std::optional<ChatStreamEvent>> next() override {
        if (next_ == events_.size()) co_return std::nullopt;
        co_return std::move(events_[next_++]);
    }

private:
    std::vector<ChatStreamEvent> events_;
    std::size_t next_ = 0;
};

struct WholeReply {
    std::vector<ChatStreamEvent> events;
    std::size_t events_without_usage = 0;
};

/// A reply that came as one document, read as a plain call reads it: a failure that it reports ends it as
/// one reported in a stream does. A text that is no JSON is read as the events that it may still hold, and
/// fails as a plain call's would when it holds none.
Attempt<WholeReply> read_whole_body(int status, const std::string& text) {
    const auto reply = parse_json(text);
    if (!reply) {
        StreamParser parser;
        auto events = parser.feed(text);
        std::ranges::move(parser.finish(), std::back_inserter(events));
        if (!parser.saw_event()) return fail(parse_failure(status, text, reply.error()));
        return WholeReply{std::move(events), parser.take_events_without_usage()};
    }
    if (auto failure = read_reported_failure(*reply))
        return WholeReply{{*std::move(failure), chat_event::Done{}}};

    Message message = TRY(read_message(*reply)).message;
    WholeReply whole;
    if (!message.content.empty()) whole.events.emplace_back(chat_event::Token{std::move(message.content)});
    if (message.tool_calls) std::ranges::move(*message.tool_calls, std::back_inserter(whole.events));
    if (const Json& usage = member(*reply, "usage"); usage.is_object()) {
        whole.events.emplace_back(read_token_usage(usage));
    } else {
        whole.events_without_usage = 1;
    }
    whole.events.emplace_back(chat_event::Done{});
    return whole;
}

/// What answers a request for a stream in one document, as some servers do, is read whole.
Task<Attempt<ChatStream>> read_whole_stream(ClientResponse response) {
    auto text = co_await response.read_text(max_reply_bytes);
    if (!text)
        co_return ChatStream(std::make_unique<GivenEvents>(StreamParser().abort(text.error().message)));
    auto whole = CO_TRY(co_await blocking(
        [status = response.status(), text = *std::move(text)] { return read_whole_body(status, text); }));
    UsageLog usage;
    usage.note(whole.events, whole.events_without_usage);
    usage.end_reply();
    co_return ChatStream(std::make_unique<GivenEvents>(std::move(whole.events)));
}

bool is_event_stream(const ClientResponse& response) {
    const std::string_view type = response.headers().find("content-type").value_or("");
    return equals_ignoring_ascii_case(trim(type.substr(0, type.find(';')), " \t"), "text/event-stream");
}

Task<Attempt<ChatStream>> start_stream(ClientResponse response) {
    if (!is_event_stream(response)) co_return co_await read_whole_stream(std::move(response));
    co_return ChatStream(std::make_unique<ReplyEvents>(std::move(response)));
}

Task<ClientRequest> make_http_request(const OpenAiSettings& settings, ChatRequest request, bool stream) {
    Headers headers{{"Authorization", "Bearer " + settings.api_key}, {"Content-Type", "application/json"}};
    if (stream) headers.add("Accept", "text/event-stream");
    auto body = co_await blocking([request = std::move(request), stream]() mutable {
        return to_text(build_chat_request_body(std::move(request), stream));
    });
    ClientRequest http_request{.method = Method::Post,
                               .url = chat_completions_endpoint(settings.base_url),
                               .headers = std::move(headers),
                               .body = std::move(body),
                               .timeout = settings.timeout};
    // A model on a slow machine may write for many minutes; only its silence is a failure.
    if (stream) {
        http_request.timeout = settings.stream_timeout;
        http_request.stall_timeout = settings.timeout;
    }
    co_return http_request;
}

template <class T>
using ReplyReader = Task<Attempt<T>> (*)(ClientResponse);

template <class T>
Task<Attempt<T>> attempt(ClientRequest request, ReplyReader<T> read_reply) {
    auto response = co_await send_request(std::move(request));
    if (!response) co_return fail(network_failure(response.error()));
    if (!response->is_success()) co_return fail(co_await status_failure(*std::move(response)));
    co_return co_await read_reply(*std::move(response));
}

template <class T>
Task<Result<T, AgentError>> ask(OpenAiSettings settings, ChatRequest request, ReplyReader<T> read_reply) {
    const bool stream = std::is_same_v<T, ChatStream>;
    const auto http_request = co_await make_http_request(settings, std::move(request), stream);

    auto outcome = co_await attempt(http_request, read_reply);
    for (const Duration delay : settings.retry_delays) {
        if (outcome || !outcome.error().retry) break;
        co_await sleep_for(delay);
        outcome = co_await attempt(http_request, read_reply);
    }
    if (outcome) co_return *std::move(outcome);
    const Failure& failure = outcome.error();
    co_return fail(AgentError{settings.name, failure.code, failure.message, failure.recoverable});
}

}  // namespace

std::string chat_completions_endpoint(std::optional<std::string_view> base_url) {
    constexpr std::string_view path = "/chat/completions";
    std::string endpoint(trim_end(base_url.value_or(openai_base_url), "/"));
    if (!endpoint.ends_with(path)) endpoint += path;
    return endpoint;
}

Task<Result<ChatResponse, AgentError>> OpenAiProvider::chat(ChatRequest request) const {
    return ask(settings_, std::move(request), read_whole_reply);
}

Task<Result<ChatStream, AgentError>> OpenAiProvider::chat_stream(ChatRequest request) const {
    return ask(settings_, std::move(request), start_stream);
}

}  // namespace orva
