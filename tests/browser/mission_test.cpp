/*
 * Feeds lists of steps to `check_mission`, which accepts the list or gives the text of its first
 * fault.
 */
#include "browser/mission.h"

#include <gmock/gmock.h>

namespace orva {
namespace {

TEST(Mission, IsCheckedWholeAndTheFirstBrokenRuleIsTold) {
    using enum BrowserAction;
    // No fault is the empty text.
    const BrowserCommand dom{.action = Dom};
    // Steps are numbered from 0, so the click after `dom` is step 1, and the faulty navigation
    // behind it goes untold. The length is judged first: sixteen navigations without an address
    // are reported as too many.
    const std::pair<std::vector<BrowserCommand>, std::string_view> cases[] = {
        {{dom}, ""},
        {std::vector(MAX_MISSION_STEPS, dom), ""},
        {{}, "la misión debe tener al menos 1 paso"},
        {std::vector(MAX_MISSION_STEPS + 1, BrowserCommand{.action = Navigate}),
         "la misión excede el máximo de 15 pasos (recibidos: 16)"},
        {{dom, {.action = Click}, {.action = Navigate}}, "paso 1: click requiere 'selector'"},
        {{{.action = Type, .selector = "#q"}, {.action = Type}}, "paso 0: type requiere 'text'"},
        {{{.action = Navigate, .url = "https://example.org"}, {.action = Scroll}}, ""},
    };
    for (const auto& [steps, expected] : cases) {
        const auto checked = check_mission(steps);
        EXPECT_EQ(checked ? "" : checked.error(), expected) << steps.size() << " steps";
    }
}

}  // namespace
}  // namespace orva
