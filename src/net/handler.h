#pragma once

#include <any>
#include <functional>
#include <tuple>
#include <type_traits>

#include "net/extractors.h"
#include "net/response.h"

namespace orva {

/// A plain function that answers requests.
///
/// Its parameters are, in any order: `State&`, `const Request&`, at most one body (`JsonBody`, `TextBody`,
/// `RawBody`), and whatever has an `extract`. All of them outlive its coroutine. It returns anything that
/// has a `to_response`, or a `Task` of that. It runs to its end even if the client leaves meanwhile.
template <class State>
class Handler {
public:
    template <class Reply, class... Parameters>
    Handler(Reply (*function)(Parameters...))
        : function_(reinterpret_cast<AnyFunction>(function)), call_(call<Reply, Parameters...>) {}

    Task<Response> operator()(State& state, const Request& request) const {
        return call_(function_, state, request);
    }

private:
    using AnyFunction = void (*)();
    using Body = Result<std::any, Refusal>;

    template <class T>
    static constexpr bool is_task = requires { typename T::executor_type; };

    template <class T>
    static constexpr BodyFormat format_of(BodyFormat otherwise) {
        if constexpr (BodyParameter<T>) return T::format;
        return otherwise;
    }

    template <class T>
    static auto argument(State& state, const Request& request, Body& body) {
        if constexpr (std::same_as<T, std::remove_const_t<State>>) {
            return Result<std::reference_wrapper<State>, Refusal>(state);
        } else if constexpr (std::same_as<T, Request>) {
            return Result<std::reference_wrapper<const Request>, Refusal>(request);
        } else if constexpr (BodyParameter<T>) {
            if (!body) return Result<T, Refusal>(fail(body.error()));
            return Result<T, Refusal>(T{{std::move(std::any_cast<decltype(T::value)&>(*body))}});
        } else {
            return extract(Tag<T>{}, request);
        }
    }

    template <class... Arguments>
    static const Refusal* first_refusal(const Arguments&... arguments) {
        const Refusal* refusal = nullptr;
        ((refusal = refusal || arguments ? refusal : &arguments.error()), ...);
        return refusal;
    }

    /// Compiled once for each signature, not for each function.
    template <class Reply, class... Parameters>
    static Task<Response> call(AnyFunction erased, State& state, const Request& request) {
        BodyFormat format;
        ((format = format_of<std::remove_cvref_t<Parameters>>(format)), ...);
        Body body;
        if (format.decode) body = co_await receive_body(request, format);

        auto arguments = std::make_tuple(argument<std::remove_cvref_t<Parameters>>(state, request, body)...);
        const Refusal* refusal = std::apply([](auto&... each) { return first_refusal(each...); }, arguments);
        if (refusal) co_return to_response(*refusal);

        const auto function = reinterpret_cast<Reply (*)(Parameters...)>(erased);
        Reply reply = std::apply([&](auto&... each) { return function(*std::move(each)...); }, arguments);
        if constexpr (is_task<Reply>) {
            co_return to_response(co_await std::move(reply));
        } else {
            co_return to_response(std::move(reply));
        }
    }

    AnyFunction function_;
    Task<Response> (*call_)(AnyFunction, State&, const Request&);
};

}  // namespace orva
