#pragma once

// What a handler can ask of a request by the types of its parameters. A request that does not fit is
// refused in plain text, for the first parameter that fails, and the handler does not run.
//
// A further type `T` joins with an overload beside it:
//
//     inline Result<Caller, Refusal> extract(Tag<Caller>, const Request& request) {
//         return attached<Caller>(request);
//     }

#include <any>
#include <string>

#include "net/query.h"
#include "net/request.h"
#include "support/record.h"

namespace orva {

template <class T>
struct Extracted {
    T value;

    T& operator*() { return value; }
    const T& operator*() const { return value; }
    T* operator->() { return &value; }
    const T* operator->() const { return &value; }
};

/// The route's parameter, percent-decoded. 400 when that is not UTF-8.
struct PathParam : Extracted<std::string> {};

/// The query string as a record (see `read_query`). 400 when it does not fit.
template <class T>
struct Query : Extracted<T> {};

/// How a body becomes a value. `decode` runs on the blocking pool when the body is large.
struct BodyFormat {
    bool needs_json_type = false;
    Result<std::any, Refusal> (*decode)(std::string bytes) = nullptr;
};

/// Reads the body and decodes it. 413 above the route's limit.
Task<Result<std::any, Refusal>> receive_body(const Request& request, BodyFormat format);

namespace detail {

Result<std::any, Refusal> keep_bytes(std::string bytes);
Result<std::any, Refusal> decode_text(std::string bytes);
Refusal json_refusal(std::string_view text, std::string_view error);

template <class T>
Result<std::any, Refusal> decode_json(std::string bytes) {
    Result<T> value = read_record<T>(bytes);
    if (!value) return fail(json_refusal(bytes, value.error()));
    return std::make_any<T>(*std::move(value));
}

}  // namespace detail

/// The body's bytes, whatever its content type.
struct RawBody : Extracted<std::string> {
    static constexpr BodyFormat format{.decode = detail::keep_bytes};
};

/// The body as text, whatever its content type. 400 when it is not UTF-8.
struct TextBody : Extracted<std::string> {
    static constexpr BodyFormat format{.decode = detail::decode_text};
};

/// The body as a record, or as any `Json`. 415 without a JSON content type, 400 when it is not JSON, and
/// 422 when it is not a `T`.
template <class T>
struct JsonBody : Extracted<T> {
    static constexpr BodyFormat format{.needs_json_type = true, .decode = detail::decode_json<T>};
};

template <class T>
concept BodyParameter = std::same_as<decltype(T::format), const BodyFormat>;

Result<PathParam, Refusal> extract(Tag<PathParam>, const Request& request);

template <class T>
Result<Query<T>, Refusal> extract(Tag<Query<T>>, const Request& request) {
    Result<T> record = read_query<T>(request.query);
    if (!record) return fail(Refusal{400, "Failed to deserialize query string: " + record.error()});
    return Query<T>{{*std::move(record)}};
}

/// A copy of what the middleware attached to the request. 500 when that is no `T`.
template <class T>
Result<T, Refusal> attached(const Request& request) {
    if (const T* value = std::any_cast<T>(&request.attachment)) return *value;
    return fail(Refusal{500, "Missing request extension"});
}

}  // namespace orva
