/*
 * Checks that the process already runs where there is only loopback, and ends it with status 2
 * otherwise.
 */
#include <algorithm>
#include <cstdlib>

#include "async/polling.h"
#include "platform/network.h"
#include "platform/windows/system_call.h"
#include "tests/support/isolation.h"

namespace orva::test {

void enter_private_network() {
    const auto is_loopback = [](const InterfaceAddress& entry) { return entry.address[0] == 127; };
    // A Wine that has only just started may be unable to tell.
    IoResult<std::vector<InterfaceAddress>> interfaces;
    // Each try leaves its result in `interfaces`, so the lines below judge and report the last
    // one.
    poll_until(20s, 50ms, [&] { return (interfaces = ipv4_interfaces()).has_value(); });
    // An empty list passes too, since all_of holds for no elements.
    if (interfaces && std::ranges::all_of(*interfaces, is_loopback)) return;
    fmt::print(stderr, "the tests need a network with only loopback, as scripts/wine makes one: {}\n",
               interfaces ? "this one has more" : interfaces.error().text());
    std::_Exit(2);
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    const auto all = windows::environment_entries();
    std::ranges::transform(all, std::back_inserter(entries), windows::narrow);
    return entries;
}

}  // namespace orva::test
