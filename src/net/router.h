#pragma once

// Which code answers which request. Loop thread only; nothing is added once serving has begun.
//
//     using Route = RouteFor<Shop>;
//     using enum Method;
//     const Route routes[] = {
//         {Get,  "/items/{id}", get_item},
//         {Post, "/items",      add_items, 16 * 1024 * 1024},
//     };
//     router.add(routes, shop, {allow_any_origin, check_caller});

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/handler.h"
#include "net/request.h"
#include "net/response.h"

namespace orva {

class Next;

/// Answers a request. It reads the body itself, if it wants it.
using Responder = std::function<Task<Response>(const Request&)>;

/// Stands around a responder: answers by itself, or awaits `next()` and may change what that gives.
/// Runs before the body is read.
using Middleware = std::function<Task<Response>(Request& request, Next next)>;

/// The outermost first.
using MiddlewareChain = std::vector<Middleware>;

/// The rest of a request's way. An exception in there is logged and becomes a 500.
class Next {
public:
    Next(Request& request, std::span<const Middleware> middleware, const Responder& responder)
        : request_(request), middleware_(middleware), responder_(responder) {}

    Task<Response> operator()() const;

private:
    Request& request_;
    std::span<const Middleware> middleware_;
    const Responder& responder_;
};

/// A row of a route table.
///
/// `path` is compared with the request's raw path, segment by segment. It may have one parameter: "{name}"
/// matches a segment that is not empty, and a final "{*name}" all that is left. A literal segment wins over
/// a parameter. A `Get` route also answers HEAD.
template <class State>
struct RouteFor {
    Method method;
    std::string_view path;
    Handler<State> handler;
    std::size_t body_limit = default_body_limit;
};

struct RouteName {
    Method method;
    std::string path;

    bool operator==(const RouteName&) const = default;
};

class Router {
public:
    Router();
    Router(Router&&) noexcept;
    Router& operator=(Router&&) noexcept;
    ~Router();

    /// Adds a table whose handlers share `state`, which must outlive the serving.
    template <class State>
    void add(std::span<const RouteFor<std::type_identity_t<State>>> routes, State& state,
             const MiddlewareChain& middleware = {}) {
        for (const auto& route : routes) {
            auto responder = [handler = route.handler, &state](const Request& request) {
                return handler(state, request);
            };
            add(route.method, route.path, responder, middleware, route.body_limit);
        }
    }

    /// Adds one route. The 405 of a path passes the middleware of the first route on that path.
    /// Throws `std::logic_error` for a route that is there already.
    void add(Method method, std::string_view path, Responder responder,
             const MiddlewareChain& middleware = {}, std::size_t body_limit = default_body_limit);

    /// What a request passes on its way to the empty 404, when no path matches.
    void set_fallback_middleware(MiddlewareChain middleware) { fallback_middleware_ = std::move(middleware); }

    /// In the order of adding.
    const std::vector<RouteName>& routes() const { return names_; }

    Task<Response> respond(Request& request) const;

private:
    struct Node;

    std::unique_ptr<Node> root_;
    MiddlewareChain fallback_middleware_;
    std::vector<RouteName> names_;
};

}  // namespace orva
