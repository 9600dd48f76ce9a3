/*
 * Times how long it takes to read a page's whole DOM through the daemon's browser command and
 * through DevTools without the daemon. Both browsers are sent to the same page before the timing
 * starts, so launching and navigating are not counted. The direct median then becomes the
 * reference, with an allowance added.
 */
#include "bench/benchmark.h"
#include "bench/statistics.h"
#include "browser/devtools.h"
#include "browser/launcher.h"
#include "support/text.h"
#include "tests/support/async_test.h"
#include "tests/support/daemon.h"

namespace orva::bench {
namespace {

using test::must;

constexpr int runs = 200;

Task<> read_dom_through_daemon(const test::Daemon& daemon) {
    auto response = must(
        co_await send_request(daemon.request(Method::Post, "/api/v1/browser/command", {{"action", "dom"}})));
    // A reply with an error status still gets past `must`, which would let failed commands be
    // timed as fast ones.
    if (response.status() != 200) throw std::runtime_error("the browser command failed");
    must(co_await response.read_all(default_read_limit));
}

Task<> read_dom_directly(DevTools& devtools, std::string session) {
    const Json script{{"expression", "document.documentElement.outerHTML"}, {"returnByValue", true}};
    must(co_await devtools.call("Runtime.evaluate", script, session));
}

Task<Rows> measure_dom() {
    const test::Daemon daemon;
    daemon.post("/api/v1/browser/command", {{"action", "navigate"}, {"url", daemon.url("/api/v1/health")}});

    // The daemon's browser takes DevTools from the daemon alone, so the reference is a browser of our own,
    // launched as the daemon launches its one, on the same page.
    LaunchedBrowser browser = must(co_await launch_browser(daemon.port() + 1));
    DevTools devtools(browser.devtools, [](const Json&) {});
    const Json targets = must(co_await devtools.call("Target.getTargets"))["targetInfos"];
    const Json page = *std::ranges::find(targets, "page", [](const Json& each) { return each["type"]; });
    // In flat mode a command names its target by session id, which is why the later calls pass
    // `session`.
    const std::string session = must(co_await devtools.call(
        "Target.attachToTarget", {{"targetId", page["targetId"]}, {"flatten", true}}))["sessionId"];
    must(co_await devtools.call("Page.navigate", {{"url", daemon.url("/api/v1/health")}}, session));

    const double direct =
        co_await median_milliseconds(runs, [&] { return read_dom_directly(devtools, session); });
    const double ours = co_await median_milliseconds(runs, [&] { return read_dom_through_daemon(daemon); });
    // The allowance is absolute, not a factor. With 3 ms directly the reference is 8 ms, so 7.5 ms
    // through the daemon gives 0.94 and meets the target.
    co_return Rows{
        {"browser \"dom\" command", ours, "DevTools directly + 5 ms", direct + 5, "ms", at_most(1)}};
}

const Benchmark browser("browser", measure_dom);

}  // namespace
}  // namespace orva::bench
