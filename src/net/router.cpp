/*
 * Keeps the routes as a tree with one level per path segment and answers a request by walking it.
 * `Router::add` creates the nodes along a path and stores an endpoint per method on the last one.
 * `Router::respond` finds that node, notes the captured text and the body limit in the request,
 * then runs the endpoint through `Next`, which peels off one middleware per call until the
 * responder is left. `Next` refers to the tree's own endpoints, so the tree must not change while
 * a reply is under way.
 */
#include "net/router.h"

#include <map>
#include <set>
#include <stdexcept>

#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

struct Endpoint {
    Responder responder;
    MiddlewareChain middleware;
    std::size_t body_limit = default_body_limit;
};

// Takes `headers` by value so that the coroutine's frame owns them, while the responder keeps its
// own for later requests.
Task<Response> respond_empty(int status, Headers headers) {
    co_return Response{.status = status, .headers = std::move(headers)};
}

Responder empty_responder(int status, Headers headers = {}) {
    return [status, headers = std::move(headers)](const Request&) { return respond_empty(status, headers); };
}

// The set sorts the names and drops a repeated one: routes for Get and Post allow Get, Head and
// Post, and a Head route of its own adds nothing twice.
Responder wrong_method_responder(const std::map<Method, Endpoint>& endpoints) {
    std::set<std::string_view> allowed;
    for (const auto& [method, endpoint] : endpoints) allowed.insert(method_name(method));
    if (endpoints.contains(Method::Get)) allowed.insert(method_name(Method::Head));
    return empty_responder(405, {{"allow", join(allowed, ",")}});
}

}  // namespace

Task<Response> Next::operator()() const {
    try {
        if (middleware_.empty()) co_return co_await responder_(request_);
        // With middleware A and B, A gets a `Next` over B alone, and B one over nothing, which
        // runs the responder. Each level has its own `try`, so A sees a failure further in as an
        // ordinary 500 that it can still change.
        co_return co_await middleware_.front()(request_, Next(request_, middleware_.subspan(1), responder_));
    } catch (const std::exception& error) {
        // A cancellation has to unwind the whole chain; it is no failure to answer.
        if (is_cancellation(error)) throw;
        log_error("[http] {} {} failed: {}", method_name(request_.method), request_.path, error.what());
    }
    co_return empty_response(500);
}

/// One segment of the registered paths.
struct Router::Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
    std::unique_ptr<Node> parameter;
    std::unique_ptr<Node> remainder;

    std::map<Method, Endpoint> endpoints;
    Endpoint wrong_method;

    Node& child(std::string_view segment) {
        // The name in the braces is not kept, so "/a/{x}" and "/a/{y}" share a node. "{*" is
        // tested first because it also starts with "{".
        auto& slot = segment.starts_with("{*")  ? remainder
                     : segment.starts_with('{') ? parameter
                                                : literals[std::string(segment)];
        if (!slot) slot = std::make_unique<Node>();
        return *slot;
    }

    /// `path` is what follows this node's segment: nothing, or a "/" and more.
    const Node* find(std::string_view path, std::string_view& captured) const {
        // A node without endpoints is only a step towards longer paths, so it counts as no match.
        if (path.empty()) return endpoints.empty() ? nullptr : this;
        path.remove_prefix(1);
        const std::string_view segment = path.substr(0, path.find('/'));
        const std::string_view rest = path.substr(segment.size());

        if (const auto literal = literals.find(segment); literal != literals.end()) {
            // A literal branch that leads nowhere falls through: with "/items/new/x" and
            // "/items/{id}/y", the path "/items/new/y" still reaches the second route.
            if (const Node* found = literal->second->find(rest, captured)) return found;
        }
        if (const Node* found = parameter && !segment.empty() ? parameter->find(rest, captured) : nullptr) {
            captured = segment;
            return found;
        }
        // Takes everything after the slash, further slashes included, and may be empty, as for
        // "/ui/" under "/ui/{*path}".
        if (remainder) captured = path;
        return remainder.get();
    }

    const Endpoint& endpoint_for(Method method) const {
        auto found = endpoints.find(method);
        if (found == endpoints.end() && method == Method::Head) found = endpoints.find(Method::Get);
        return found == endpoints.end() ? wrong_method : found->second;
    }
};

Router::Router() : root_(std::make_unique<Node>()) {}
Router::Router(Router&&) noexcept = default;
Router& Router::operator=(Router&&) noexcept = default;
Router::~Router() = default;

void Router::add(Method method, std::string_view path, Responder responder, const MiddlewareChain& middleware,
                 std::size_t body_limit) {
    // One parameter at most, since a request has room for a single captured text.
    if (!path.starts_with('/') || count_occurrences(path, "{") > 1) {
        throw std::logic_error(fmt::format("malformed route: {}", path));
    }
    Node* node = root_.get();
    for (const std::string_view segment : split(path.substr(1), '/')) node = &node->child(segment);

    // Must come before the `emplace` below, after which no route would look like the first.
    if (node->endpoints.empty()) node->wrong_method.middleware = middleware;
    if (!node->endpoints.emplace(method, Endpoint{std::move(responder), middleware, body_limit}).second) {
        throw std::logic_error(fmt::format("repeated route: {} {}", method_name(method), path));
    }
    // Built anew after each route, so that "allow" names every method added so far.
    node->wrong_method.responder = wrong_method_responder(node->endpoints);
    names_.push_back({method, std::string(path)});
}

Task<Response> Router::respond(Request& request) const {
    static const Responder not_found = empty_responder(404);

    std::string_view captured;
    // `find` drops the first character unseen, so a target such as "*" must not get there.
    const Node* node = request.path.starts_with('/') ? root_->find(request.path, captured) : nullptr;
    if (!node) co_return co_await Next(request, fallback_middleware_, not_found)();

    const Endpoint& endpoint = node->endpoint_for(request.method);
    request.path_parameter = captured;
    request.body_limit = endpoint.body_limit;
    co_return co_await Next(request, endpoint.middleware, endpoint.responder)();
}

}  // namespace orva
