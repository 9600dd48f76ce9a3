/*
 * A real server is run over two groups of routes and asked raw HTTP requests, so that matching,
 * argument extraction, middleware and replies are tested together. The handlers are small and echo
 * what they were given, which lets a reply's body show which route ran and with which arguments.
 * The open group has no middleware; the guarded one passes through allow_any_origin and then
 * check_caller, which leaves a Caller on the request for the handler to extract. The handlers
 * share one Shop, whose count shows whether an order got through.
 */
#include "net/router.h"

#include "net/cors.h"
#include "support/log.h"
#include "tests/support/async_test.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace orva {
namespace {

using enum Method;
using test::request_bytes;
using testing::StartsWith;

struct Shop {
    int orders = 0;
};

struct Order {
    std::string item;
    std::uint32_t count = 1;
};

constexpr auto fields_of(Tag<Order>) {
    return fields("Order", required("item", &Order::item), defaulted("count", &Order::count));
}

struct Search {
    std::string text;
    std::optional<std::uint32_t> limit;
    bool exact = false;
};

constexpr auto fields_of(Tag<Search>) {
    // The alias lets "q" fill the same field as "text", so a query with both counts as a
    // duplicate, reported under the name "text".
    return fields("Search", required("text", &Search::text).alias("q"), nullable("limit", &Search::limit),
                  defaulted("exact", &Search::exact));
}

struct Caller {
    std::string name;
};

// The Caller comes from what check_caller attached, not from the bytes of the request. On a route
// without that middleware, such as /open/me, nothing is attached and the refusal becomes a 500.
Result<Caller, Refusal> extract(Tag<Caller>, const Request& request) {
    return attached<Caller>(request);
}

struct SoldOut {};

Response to_response(SoldOut) {
    return text_response(409, "sold out");
}

Json get_status() {
    return {{"open", true}};
}

Response get_item(PathParam id) {
    return text_response(200, "item " + *id);
}

// The coroutine suspends before it touches its reference parameters, so the parsed body has to
// outlive that suspension. The limit is checked before the count goes up: an order of 10 returns
// SoldOut, which to_response turns into a 409, and leaves shop.orders as it was.
Task<Result<Order, SoldOut>> place_order(Shop& shop, const JsonBody<Order>& order) {
    co_await yield_now();
    if (order->count > 9) co_return fail(SoldOut{});
    ++shop.orders;
    co_return *order;
}

Search search(Query<Search> query) {
    return *query;
}

Json echo_json(JsonBody<Json> body) {
    return *body;
}

// The unnamed PathParam is still extracted, so a path such as /notes/%FF is refused although the
// handler ignores the value.
Response echo_text(TextBody body, PathParam) {
    return text_response(200, *body);
}

Json count_bytes(RawBody body) {
    return body->size();
}

Response who_calls(Caller caller, const Request& request) {
    return text_response(200, caller.name + " at " + request.peer.ip);
}

// Throwing after a suspension makes the exception come out of the resumed coroutine rather than
// out of the first call.
Task<Json> break_down() {
    co_await yield_now();
    throw std::runtime_error("broken");
}

// Returning without calling next() answers 401 and keeps the handler from running. The attachment
// must be set before next(), because the handler's Caller is extracted further down that call.
Task<Response> check_caller(Request& request, Next next) {
    const auto name = request.headers.find("x-caller");
    if (!name) co_return empty_response(401);
    request.attachment = Caller{std::string(*name)};
    co_return co_await next();
}

// "/items/status" stands after "/items/{id}", so its preference cannot come from the order of the
// table. The 4 on "/few" is a body limit in bytes, and "{*path}" takes the rest of the path,
// slashes included, even when it is empty.
const RouteFor<Shop> open_routes[] = {
    {Get, "/items/{id}", get_item},       {Delete, "/items/{id}", get_item},
    {Get, "/items/{id}/parts", get_item}, {Get, "/items/status", get_status},
    {Post, "/orders", place_order},       {Get, "/search", search},
    {Post, "/json", echo_json},           {Put, "/notes/{id}", echo_text},
    {Post, "/bytes", count_bytes},        {Post, "/few", count_bytes, 4},
    {Get, "/open/me", who_calls},         {Get, "/files/{*path}", get_item},
};

// The upload limit is 524,288,000 bytes, above the 400,000,000 that a test announces, so that the
// refusal there comes from check_caller and not from the size.
const RouteFor<Shop> guarded_routes[] = {
    {Get, "/me", who_calls},
    {Post, "/upload", count_bytes, 500 * 1024 * 1024},
    {Get, "/broken", break_down},
};

// The shop is declared before the server because members are built in that order and destroyed in
// reverse: the routes are given the shop, and the server that uses them goes first.
struct Routing : testing::Test {
    Router make_router() {
        Router router;
        router.add(open_routes, shop);
        // The order matters: allow_any_origin wraps check_caller, so even a 401 carries the CORS
        // header, and a preflight is answered without a caller.
        router.add(guarded_routes, shop, {allow_any_origin, check_caller});
        // Requests that match no path belong to neither group; this gives their 404 the CORS
        // header too.
        router.set_fallback_middleware({allow_any_origin});
        return router;
    }

    Task<test::RawReply> ask(std::string_view request, Headers headers = {}, std::string_view body = {}) {
        return test::raw_exchange(server.port(), request_bytes(request, headers, body));
    }

    Shop shop;
    test::TestServer server{make_router()};
};

struct Case {
    std::string request;
    int status;
    std::string reply_start = {};
    std::string body = {};
    std::string content_type = "application/json";
};

ASYNC_TEST_F(Routing, MatchesTheRawPathAndPrefersLiterals) {
    // Literals are compared with the path as sent, and parameters are decoded afterwards.
    // "/items/st%61tus" therefore misses the literal route and reaches "{id}", whose value decodes
    // to "status". Likewise "%2F" does not split a segment, so "a%2Fb" arrives as the one value
    // "a/b".
    const Case cases[] = {
        {"GET /items/status", 200, R"({"open":true})"},
        {"GET /items/7?x=/y", 200, "item 7"},
        {"GET /items/status/parts", 200, "item status"},
        {"GET /items/st%61tus", 200, "item status"},
        {"GET /items/a%2Fb+%C3%B1", 200, "item a/b+ñ"},
        {"GET http://localhost/items/7", 200, "item 7"},
        {"GET /files/a/b", 200, "item a/b"},
        {"GET /files/", 200, "item "},
        {"DELETE /items/status", 405},
        {"BREW /items/7", 405},
        {"GET /items/", 404},
        {"GET /items", 404},
        {"GET /items/7/", 404},
        {"GET //items/7", 404},
        {"GET /Items/7", 404},
        {"GET /search/../items/7", 404},
        {"GET HTTP://localhost:80?x=/y", 404},
        {"GET https://localhost/items/7", 200, "item 7"},
        // Neither a path nor a whole URL: nothing in them names a route.
        {"GET *", 400},
        {"GET items/7", 400},
        {"GET x?u=http://e/items/7", 400},
        {"GET x://e/items/7", 400},
        {"GET http:///items/7", 400},
        {"GET localhost:80/items/7", 400},
    };
    for (const Case& each : cases) {
        const auto reply = co_await ask(each.request);
        EXPECT_EQ(reply.status, each.status) << each.request;
        // The whole body is compared here, so cases that give no reply_start also require an empty
        // body.
        EXPECT_EQ(reply.body, each.reply_start) << each.request;
    }
    // HEAD is listed though no route names it; it comes with GET.
    EXPECT_EQ((co_await ask("PUT /items/7")).header("allow"), "DELETE,GET,HEAD");
}

ASYNC_TEST_F(Routing, ExtractsArgumentsOrRefusesBeforeTheHandler) {
    const std::string not_json = "Failed to parse the request body as JSON: ";
    const std::string misfit = "Failed to deserialize the JSON body into the target type: ";
    const std::string bad_query = "Failed to deserialize query string: ";
    const std::string too_long = "Failed to buffer the request body: length limit exceeded";
    const std::string no_type = "Expected request with `Content-Type: application/json`";
    // Several cases sit on a boundary: a body of exactly default_body_limit bytes passes and one
    // more gives 413; a limit of 4294967296 is one more than 32 bits hold. Unknown members are
    // ignored, even repeated ones like "x&x", while a repeated known field is an error. The
    // 100,000 open brackets must end as an ordinary 400 however deep the nesting.
    const Case cases[] = {
        {"POST /orders", 200, R"({"item":"tea","count":1})", R"({"item":"tea","x":0})"},
        {"POST /orders", 409, "sold out", R"({"item":"tea","count":10})"},
        {"POST /orders", 422, misfit, R"({"count":1})"},
        {"POST /orders", 422, misfit, R"({"item":"a","item":"b"})"},
        {"POST /orders", 400, not_json, R"({"item":"tea"} x)"},
        {"POST /orders", 400, not_json, ""},
        {"POST /orders", 415, no_type, R"({"item":"tea"})", "text/plain"},
        {"POST /json", 200, "[1]", "[1]", "Application/Problem+JSON ; charset=utf-8"},
        {"POST /json", 200, "[1]", std::string(100'000, ' ') + "[1]"},
        {"POST /json", 400, not_json, std::string(100'000, '[')},
        {"POST /json", 415, no_type, "[1]", "application/jsonp"},
        {"PUT /notes/1", 200, "año", "año", "image/png"},
        {"PUT /notes/1", 400, "Request body didn't contain valid UTF-8", "a\xFF"},
        {"PUT /notes/%FF", 400, "Invalid URL: ", "text"},
        {"POST /bytes", 200, "2097152", std::string(default_body_limit, '\xFF')},
        {"POST /bytes", 413, too_long, std::string(default_body_limit + 1, 'x')},
        {"POST /few", 413, too_long, "12345"},
        {"GET /search?q=a+b%26&limit=3&exact=true&x&x", 200, R"({"text":"a b&","limit":3,"exact":true})"},
        {"GET /search?text", 200, R"({"text":"","limit":null,"exact":false})"},
        {"GET /search", 400, bad_query + "missing field `text`"},
        {"GET /search?q=a&text=b", 400, bad_query + "duplicate field `text`"},
        {"GET /search?q=a&limit=", 400, bad_query},
        {"GET /search?q=a&limit=4294967296", 400, bad_query},
        {"GET /search?q=a&exact=1", 400, bad_query},
        {"GET /open/me", 500, "Missing request extension"},
    };
    for (const Case& each : cases) {
        const auto reply = co_await ask(each.request, {{"content-type", each.content_type}}, each.body);
        EXPECT_EQ(reply.status, each.status) << each.request << " " << each.body.substr(0, 40);
        EXPECT_THAT(reply.body, StartsWith(each.reply_start)) << each.request;
    }
    // Of the orders above, just the first gets as far as the increment.
    EXPECT_EQ(shop.orders, 1);
}

ASYNC_TEST_F(Routing, EachGroupPassesItsOwnMiddleware) {
    const LogCapture log;
    const Headers caller = {{"X-Caller", "ana"}};
    // The origin column tells which group's middleware ran. "PUT /me" gives 401 without a caller
    // and 405 with one, so a known path with the wrong method still passes its group's middleware
    // first. The open group adds no header, and its OPTIONS gets a plain 405.
    const struct {
        std::string request;
        Headers headers;
        int status;
        std::string origin;
    } cases[] = {
        {"GET /me", {}, 401, "*"},         {"PUT /me", {}, 401, "*"},      {"PUT /me", caller, 405, "*"},
        {"GET /broken", caller, 500, "*"}, {"GET /nowhere", {}, 404, "*"}, {"GET /items/1", {}, 200, ""},
        {"OPTIONS /items/1", {}, 405, ""},
    };
    for (const auto& each : cases) {
        const auto reply = co_await ask(each.request, each.headers);
        EXPECT_EQ(reply.status, each.status) << each.request;
        EXPECT_EQ(reply.header("access-control-allow-origin"), each.origin) << each.request;
    }
    EXPECT_TRUE(log.contains("GET /broken failed: broken"));
    EXPECT_EQ((co_await ask("GET /me", caller)).body, "ana at 127.0.0.1");

    // No caller is named, yet the reply is 200, as the preflight ends before check_caller.
    const auto preflight = co_await ask("OPTIONS /me");
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "*");
    EXPECT_EQ(preflight.header("access-control-allow-headers"), "*");
    EXPECT_THAT(preflight.header("vary"), StartsWith("origin, "));
}

ASYNC_TEST_F(Routing, RefusesAnUploadWithoutWaitingForIt) {
    // The length is announced but no body follows, so a server that read the body first would wait
    // here. The connection has to close, since on one kept open the unread body would be taken for
    // the next request.
    const auto reply = co_await ask("POST /upload", {{"content-length", "400000000"}});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.header("connection"), "close");
}

TEST_F(Routing, ListsItsRoutesAndRefusesARepeatedOne) {
    Router router;
    router.add(guarded_routes, shop);
    EXPECT_THAT(router.routes(), testing::ElementsAre(RouteName{Get, "/me"}, RouteName{Post, "/upload"},
                                                      RouteName{Get, "/broken"}));
    // The same routes are added a second time to the same router; the clash shows up as an
    // exception during setup, not when a request arrives.
    EXPECT_THROW(router.add(guarded_routes, shop), std::logic_error);
}

}  // namespace
}  // namespace orva
