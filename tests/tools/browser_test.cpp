/*
 * Checks that the browser tool validates the action and its arguments before it tries to start a
 * browser, with CHROME naming a program that does not exist.
 */
#include "tools/browser.h"

#include "platform/environment.h"
#include "tests/tools/tool_call.h"

namespace orva {
namespace {

using namespace test;

TEST(BrowserTool, RefusesAnIncompleteCallWithoutLaunchingTheBrowser) {
    set_env("CHROME", "/no/such/browser");
    BrowserService browser(0);
    const auto tool = make_browser_tool(browser);

    EXPECT_EQ(error_of(*tool, {{"url", "https://example.org"}}), "argumento requerido: action");
    EXPECT_EQ(error_of(*tool, {{"action", "fly"}}), "acción browser desconocida: fly");
    EXPECT_EQ(error_of(*tool, {{"action", "navigate"}}), "navigate requiere 'url'");
    EXPECT_EQ(error_of(*tool, {{"action", "type"}, {"selector", "#q"}}), "type requiere 'text'");
    // `back` needs no further argument, so it gets as far as the launch and fails there. The
    // earlier calls gave argument errors instead, so they stopped before it.
    EXPECT_THAT(error_of(*tool, {{"action", "back"}}),
                testing::StartsWith("error del Browser Service: browser no disponible: "));
}

}  // namespace
}  // namespace orva
