/*
 * Sends one reply over a `ClientLink`. `write_reply` settles the framing first, because the head
 * announces it and the body must then keep to it; a streamed body goes through a `FramedWriter`,
 * which applies the framing to each write. The result tells whether the connection can go on: a
 * body cut short, or one that only closing can end, rules that out.
 */
#include "net/reply_writer.h"

#include <algorithm>
#include <stdexcept>

#include "async/timeout.h"
#include "net/http_date.h"
#include "support/log.h"

namespace orva {
namespace {

/// A body up to this size is copied behind its head, to leave with it in one packet.
constexpr std::size_t small_body = 32 * 1024;

// How the client learns where the body ends: there is none, its length was announced, its last
// chunk is empty, or the connection closes.
enum class Framing { NoBody, Length, Chunks, UntilClosed };

Framing framing_of(const Response& response, const ReplyTerms& terms) {
    if (response.status < 200 || response.status == 204 || response.status == 304) return Framing::NoBody;
    // A stream of unknown length needs chunks, which HTTP/1.0 does not have; there the close marks
    // the end.
    if (!response.stream || response.stream_length) return Framing::Length;
    return terms.http_1_1 ? Framing::Chunks : Framing::UntilClosed;
}

std::string_view current_date() {
    // Formatted at most once a second on each thread, and without a lock. The view holds until a
    // later call on the same thread renews the text.
    thread_local std::uint64_t second = 0;
    thread_local std::string date;
    if (const std::uint64_t now = unix_seconds(); now != second) {
        second = now;
        date = format_http_date(from_unix_seconds(now));
    }
    return date;
}

std::string head_of(const Response& response, Framing framing, const ReplyTerms& terms) {
    std::string head;
    head.reserve(512);
    const auto add = [&head](std::string_view name, std::string_view value) {
        head.append(name).append(": ").append(value).append("\r\n");
    };
    head.append("HTTP/1.1 ").append(std::to_string(response.status)).append(" ");
    head.append(reason_phrase(response.status)).append("\r\n");
    for (const Header& header : response.headers) add(header.name, header.value);
    add("date", current_date());

    if (framing == Framing::Chunks) add("transfer-encoding", "chunked");
    if (framing == Framing::Length) {
        // A reply to a HEAD request passes here too, so it announces the length of the body that
        // it leaves out.
        add("content-length", std::to_string(response.stream_length.value_or(response.body.size())));
    }
    if (!terms.keep_alive) add("connection", "close");
    if (terms.keep_alive && !terms.http_1_1) add("connection", "keep-alive");
    head.append("\r\n");
    return head;
}

class FramedWriter final : public BodyWriter {
public:
    FramedWriter(ClientLink& link, Framing framing, std::uint64_t length)
        : link_(link), framing_(framing), bytes_due_(length) {}

    Task<> write(std::string_view bytes) override {
        if (framing_ == Framing::Length) {
            // Thrown before the surplus is sent, as the client would take those bytes for the
            // start of the next reply.
            if (bytes.size() > bytes_due_) throw std::length_error("a body is longer than it announced");
            bytes_due_ -= bytes.size();
        }
        if (framing_ != Framing::Chunks) {
            co_await link_.send(bytes);
        } else if (!bytes.empty()) {  // An empty chunk would end the body.
            chunk_.clear();
            // The size is in hexadecimal: 26 bytes go out as "1a", a line end, the bytes and
            // another line end.
            fmt::format_to(std::back_inserter(chunk_), "{:x}\r\n{}\r\n", bytes.size(), bytes);
            co_await link_.send(chunk_);
        }
    }

    /// False when the body is shorter than it announced.
    Task<bool> finish() {
        if (framing_ == Framing::Chunks) co_await link_.send("0\r\n\r\n");
        // Announced 10 and written 7 leaves 3 due, so this is false. Without an announced length
        // the count starts at 0 and stays there.
        co_return bytes_due_ == 0;
    }

private:
    ClientLink& link_;
    Framing framing_;
    std::uint64_t bytes_due_;
    std::string chunk_;  ///< Kept, so that a stream of small chunks reuses its room.
};

/// False when the client did not get all of it.
Task<bool> write_stream(ClientLink& link, Response& response, Framing framing) {
    FramedWriter writer(link, framing, response.stream_length.value_or(0));
    if (link.has_left() || !co_await race(response.stream(writer), link.until_left())) co_return false;
    response.stream = {};  // What it holds is released before the client sees the end.
    co_return co_await writer.finish();
}

}  // namespace

Task<bool> write_reply(ClientLink& link, Response response, ReplyTerms terms) {
    // Checked before anything is sent, while the status can still become 500. The framing is
    // chosen afterwards, for the response that really goes out.
    if (!std::ranges::all_of(response.headers, is_well_formed)) {
        log_error("[http] a reply with a malformed header was withheld");
        response = empty_response(500);
    }
    const Framing framing = framing_of(response, terms);
    // Must precede `head_of`, which writes the "connection" header from it.
    if (framing == Framing::UntilClosed) terms.keep_alive = false;
    std::string head = head_of(response, framing, terms);

    // A stream is not even started here.
    if (terms.head_only || framing == Framing::NoBody) {
        co_await link.send(head);
    } else if (response.stream) {
        co_await link.send(head);
        // The client may still be waiting for the rest of this body, so no other reply can follow
        // on the connection.
        if (!co_await write_stream(link, response, framing)) co_return false;
    } else if (response.body.size() <= small_body) {
        co_await link.send(head.append(response.body));
    } else {
        co_await link.send(head);
        co_await link.send(response.body);
    }
    co_return terms.keep_alive;
}

}  // namespace orva
