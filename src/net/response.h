#pragma once

// What a handler gives back, and the types that it may return in its place. Loop thread only.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "net/http.h"
#include "net/request.h"
#include "support/record.h"

namespace orva {

/// Takes the body of a streamed reply. For one writer at a time.
class BodyWriter {
public:
    /// Sends `bytes` at once, and waits while the client is behind.
    virtual Task<> write(std::string_view bytes) = 0;

protected:
    ~BodyWriter() = default;
};

/// A coroutine with its arguments, which writes to a `Writer` once the head of the reply is sent.
///
/// A client that leaves cancels the coroutine, also while it writes nothing. When the client has left
/// before, or asked with HEAD, the arguments are destroyed and the coroutine never starts. A coroutine that
/// throws cuts the connection, so that the client can tell the body from a complete one.
template <class Writer>
class Producer {
public:
    Producer() = default;

    /// Will call `function(writer, std::move(arguments)...)`, and keeps both until that has ended.
    template <class Function, class... Arguments>
        requires std::invocable<Function&, Writer&, Arguments...>
    explicit Producer(Function function, Arguments... arguments) {
        auto call = [function = std::move(function), ... held = std::move(arguments)](
                        Writer& writer) mutable { return function(writer, std::move(held)...); };
        call_ = std::make_unique<Call<decltype(call)>>(std::move(call));
    }

    explicit operator bool() const { return call_ != nullptr; }
    Task<> operator()(Writer& writer) { return call_->start(writer); }

private:
    struct AnyCall {
        virtual ~AnyCall() = default;
        virtual Task<> start(Writer& writer) = 0;
    };

    template <class Callable>
    struct Call final : AnyCall {
        explicit Call(Callable callable) : callable(std::move(callable)) {}
        Task<> start(Writer& writer) override { return callable(writer); }
        Callable callable;
    };

    std::unique_ptr<AnyCall> call_;
};

/// The server adds "date" and the headers that frame the body.
struct Response {
    int status = 200;
    Headers headers;
    std::string body;

    /// When set, writes the body in place of `body`.
    Producer<BodyWriter> stream;
    /// The exact length of what `stream` writes, if that is known.
    std::optional<std::uint64_t> stream_length;
};

Response empty_response(int status);
Response bytes_response(int status, std::string content_type, std::string body);
Response text_response(int status, std::string text);

/// Whatever has a JSON form, but for bare text: an error text must not pass for a successful reply.
template <class T>
concept JsonReply = std::same_as<T, Json> || (JsonWritable<T> && !std::convertible_to<T, std::string_view>);

Response json_response(int status, const Json& value);

template <JsonReply T>
Response json_response(int status, const T& value) {
    return bytes_response(status, "application/json", to_text(value));
}

/// A 200 whose body is written by `function(BodyWriter&, arguments...)`; see `Producer`.
template <class Function, class... Arguments>
Response streamed_response(std::string content_type, Function function, Arguments... arguments) {
    Response response = bytes_response(200, std::move(content_type), {});
    response.stream = Producer<BodyWriter>(std::move(function), std::move(arguments)...);
    return response;
}

/// A 200 that sends `bytes` as they are, however many clients ask for them at once: no reply holds a copy.
/// For bytes that outlive every reply, such as those that the program embeds.
Response static_bytes_response(std::string content_type, std::string_view bytes);

// What a handler may return. A further type joins with an overload in its own namespace.

inline Response to_response(Response&& response) {
    return std::move(response);
}

Response to_response(Refusal refusal);

template <JsonReply T>
Response to_response(const T& value) {
    return json_response(200, value);
}

template <class T, class E>
Response to_response(Result<T, E>&& result) {
    return result ? to_response(*std::move(result)) : to_response(std::move(result).error());
}

}  // namespace orva
