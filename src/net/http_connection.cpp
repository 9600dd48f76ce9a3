#include "net/http_connection.h"

#include "net/client_link.h"
#include "net/http.h"
#include "net/reply_writer.h"
#include "net/request_parser.h"
#include "support/text.h"

namespace orva {
namespace {

constexpr std::string_view end_of_head = "\r\n\r\n";

/// A body that nobody asked for is read and dropped up to this size, to keep the connection.
constexpr std::size_t skippable_body = 64 * 1024;

/// Whether `input` can be the start of a request line, whose method is a token followed by a blank. Other
/// bytes, such as a TLS greeting, need no more waiting for.
bool may_start_request(std::string_view input) {
    if (input == "\r") return true;  // The rest of a blank line may follow.
    const std::string_view method = input.substr(0, input.find(' '));
    return !method.empty() && std::ranges::all_of(method, is_token_character);
}

auto body_refusal(int status, std::string_view cause) {
    return fail(Refusal{status, fmt::format("Failed to buffer the request body: {}", cause)});
}

class Connection final : BodySource {
    using Received = ClientLink::Received;

public:
    Connection(TcpSocket socket, const Router& router, const HttpLimits& limits, bool from_this_machine)
        : peer_(peer_address(socket)),
          from_this_machine_(from_this_machine),
          link_(std::move(socket), limits.patience),
          router_(router),
          limits_(limits) {}

    /// A client that has not sent the next head whole in time, or has left, is dropped at once: it waits
    /// for no reply.
    Task<> run() {
        while (true) {
            const Head head = co_await receive_head();
            if (head == Head::NeverCame) co_return;
            if (!co_await answer_request(head)) break;
        }
        co_await link_.finish();
    }

private:
    enum class Head { Arrived, TooLarge, Malformed, NeverCame };

    /// False when it was the last one.
    Task<bool> answer_request(Head head) {
        if (head == Head::TooLarge) co_return co_await write_reply(link_, empty_response(431), {});

        Request request{.from_this_machine = from_this_machine_, .peer = peer_, .body_source = this};
        if (head == Head::Malformed) co_return co_await write_reply(link_, empty_response(400), {});
        if (const auto read = parser_.read_head(link_.input(), request); !read) {
            co_return co_await write_reply(link_, empty_response(read.error()), {});
        }
        body_asked_for_ = false;
        client_awaits_leave_ =
            parser_.is_http_1_1() &&
            equals_ignoring_ascii_case(request.headers.find("expect").value_or(""), "100-continue");

        Response response = co_await router_.respond(request);
        const ReplyTerms terms{
            .head_only = request.method == Method::Head,
            .http_1_1 = parser_.is_http_1_1(),
            .keep_alive = parser_.keep_alive() && (parser_.body_complete() || can_skip_body())};
        if (!co_await write_reply(link_, std::move(response), terms)) co_return false;
        co_return parser_.body_complete() || (co_await read_body(skippable_body)).has_value();
    }

    Task<Head> receive_head() {
        const Deadline deadline = Clock::now() + limits_.head_patience;
        std::string_view& input = link_.input();
        for (std::size_t searched = 0;;) {
            while (input.starts_with("\r\n")) input.remove_prefix(2);
            if (!input.empty() && !may_start_request(input)) co_return Head::Malformed;
            if (input.substr(0, limits_.head_bytes).find(end_of_head, searched) != std::string_view::npos) {
                co_return Head::Arrived;
            }
            if (input.size() >= limits_.head_bytes) co_return Head::TooLarge;
            searched = input.size() - std::min(input.size(), end_of_head.size());
            if (co_await link_.receive(deadline) != Received::Bytes) co_return Head::NeverCame;
        }
    }

    bool can_skip_body() const {
        const auto length = parser_.content_length();
        return !body_asked_for_ && !client_awaits_leave_ && length && *length <= skippable_body;
    }

    Task<Result<std::string, Refusal>> read_body(std::size_t limit) override {
        body_asked_for_ = true;
        const std::uint64_t announced = parser_.content_length().value_or(0);
        if (announced > limit) co_return body_refusal(413, "length limit exceeded");
        if (std::exchange(client_awaits_leave_, false)) co_await link_.send("HTTP/1.1 100 Continue\r\n\r\n");

        const Deadline started = Clock::now();
        std::string body;
        body.reserve(announced);
        while (true) {
            // What the parser leaves over is the start of a chunk's header, or of the trailers.
            const bool well_framed = parser_.read_body(link_.input(), body) &&
                                     (parser_.body_complete() || link_.input().size() < limits_.head_bytes);
            if (!well_framed) co_return body_refusal(400, "malformed chunk");
            if (body.size() > limit) co_return body_refusal(413, "length limit exceeded");
            if (parser_.body_complete()) co_return body;
            const Deadline deadline =
                std::min(Clock::now() + limits_.patience, body_deadline(started, body.size()));
            switch (co_await link_.receive(deadline)) {
            case Received::Bytes: break;
            case Received::End:
                co_return body_refusal(400, "the connection closed before the end of the body");
            case Received::Late: co_return body_refusal(408, "the body came too slowly");
            }
        }
    }

    /// When a body that began to come at `started` must have come whole, at the least rate that is allowed,
    /// now that `received` bytes of it have.
    Deadline body_deadline(Deadline started, std::size_t received) const {
        const auto earned = received * 1000 / std::max<std::size_t>(limits_.body_bytes_per_second, 1);
        return started + limits_.body_patience + Duration(earned);
    }

    SocketAddress peer_;
    bool from_this_machine_;
    ClientLink link_;
    const Router& router_;
    HttpLimits limits_;
    RequestParser parser_;
    bool body_asked_for_ = false;
    bool client_awaits_leave_ = false;  ///< It sends its body only after a "100 Continue".
};

}  // namespace

Task<> serve_http_connection(TcpSocket socket, std::shared_ptr<const Router> router, HttpLimits limits,
                             bool from_this_machine) {
    Connection connection(std::move(socket), *router, limits, from_this_machine);
    co_await connection.run();
}

}  // namespace orva
