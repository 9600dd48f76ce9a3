/*
 * Plays the browser at one end of a message pipe while `DevTools` makes calls at the other. A call
 * waits under the id it was sent with until a reply, a time limit, a failed session or a lost
 * connection ends it. The tests read those ids with `next_id` and then choose which calls to
 * answer, in which order, and when to drop the pipe. The last test covers only the completion of
 * typed addresses.
 */
#include "browser/devtools.h"

#include "async/timeout.h"
#include "browser/command.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;

/// The two ends of a connection: the test plays the browser.
struct Connection {
    MessagePipe client;
    MessagePipe browser;
};

Connection connect() {
    auto [client, browser] = must(MessagePipe::pair());
    return {client, browser};
}

// Also keeps the test in step: once it returns, the client's next call has been sent.
Task<Json> next_id(const MessagePipe& browser) {
    co_return must(parse_json(*must(co_await browser.receive())))["id"];
}

ASYNC_TEST(DevTools, MatchesRepliesByIdAndFailsWhatWaitsWhenTheConnectionIsLost) {
    auto [client, browser] = connect();
    std::vector<Json> events;
    DevTools devtools(client, [&](const Json& event) { events.push_back(event); });

    // Declared before the group, so the slots outlive the tasks that write into them.
    std::array<std::optional<Result<Json>>, 3> results;
    TaskGroup calls;
    for (auto& result : results) calls.spawn(detail::store_result(devtools.call("Any.method"), result));
    const Json first = co_await next_id(browser);
    const Json second = co_await next_id(browser);
    // Read but never answered, so this call is still waiting when the connection drops.
    co_await next_id(browser);

    // The second call is answered before the first, so replies cannot be matched by arrival. The
    // text that is not JSON is skipped without harm to the reply sent after it.
    must(co_await browser.send(to_text(Json{{"id", second}, {"result", 2}})));
    must(co_await browser.send("not JSON"));
    must(co_await browser.send(R"({"method":"Page.loadEventFired"})"));
    must(co_await browser.send(to_text(Json{{"id", first}, {"error", {{"message", "refused"}}}})));
    browser.drop();
    co_await calls.join();

    EXPECT_EQ(results[0]->error(), "refused");
    EXPECT_EQ(results[1]->value(), 2);
    EXPECT_THAT(results[2]->error(), HasSubstr("se perdió la conexión"));
    // Only the message with a method and no id reached the handler.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_FALSE(devtools.connected());
}

ASYNC_TEST(DevTools, ASilentBrowserOrACancelledCallCostsOnlyThatCall) {
    auto [client, browser] = connect();
    // The last argument limits the wait for each reply.
    DevTools devtools(client, [](const Json&) {}, 50ms);
    EXPECT_THAT((co_await devtools.call("Page.reload")).error(), HasSubstr("no respondió a Page.reload"));
    EXPECT_FALSE(co_await with_timeout(0ms, devtools.call("Page.reload")));
    // Both calls had reached the browser; giving up on them leaves the connection in use.
    co_await next_id(browser);
    co_await next_id(browser);
    EXPECT_TRUE(devtools.connected());
}

ASYNC_TEST(DevTools, FailsAtOnceTheCallsToOneSessionAndNoOthers) {
    auto [client, browser] = connect();
    DevTools devtools(client, [](const Json&) {});
    std::array<std::optional<Result<Json>>, 3> results;
    TaskGroup calls;
    calls.spawn(detail::store_result(devtools.call("Runtime.evaluate", {}, "page"), results[0]));
    calls.spawn(detail::store_result(devtools.call("Target.getTargets"), results[1]));
    calls.spawn(detail::store_result(devtools.call("DOM.getDocument", {}, "other"), results[2]));
    const Json first = co_await next_id(browser);
    co_await next_id(browser);
    const Json third = co_await next_id(browser);

    devtools.fail_calls("page", "la página se cayó");
    // Comes too late: the call to "page" has already failed and keeps that error.
    must(co_await browser.send(to_text(Json{{"id", first}, {"result", 1}})));
    must(co_await browser.send(to_text(Json{{"id", third}, {"result", 3}})));
    browser.drop();
    co_await calls.join();

    EXPECT_EQ(results[0]->error(), "la página se cayó");
    // A call without a session is not touched by `fail_calls` and ends only with the connection.
    EXPECT_THAT(results[1]->error(), HasSubstr("se perdió la conexión"));
    EXPECT_EQ(results[2]->value(), 3);
}

TEST(BrowserAddress, GetsASchemeOnlyWhereOneIsMissing) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" example.com/a b ", "https://example.com/a b"},
        {"127.0.0.1:8080", "https://127.0.0.1:8080"},
        {"file:///tmp/a", "file:///tmp/a"},
        {"about:blank", "about:blank"},
        {"two words", "two words"},
        {"", ""},
    };
    for (const auto& [typed, completed] : cases) EXPECT_EQ(complete_address(typed), completed);
}

}  // namespace
}  // namespace orva
