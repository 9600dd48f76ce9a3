#include <algorithm>
#include <cstdlib>

#include "platform/network.h"
#include "platform/windows/system_call.h"
#include "tests/support/isolation.h"

namespace orva::test {

void enter_private_network() {
    const auto is_loopback = [](const InterfaceAddress& entry) { return entry.address[0] == 127; };
    const auto interfaces = ipv4_interfaces();
    if (interfaces && std::ranges::all_of(*interfaces, is_loopback)) return;
    fmt::print(stderr, "the tests need a network with only loopback: run them through scripts/wine\n");
    std::_Exit(2);
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    const auto all = windows::environment_entries();
    std::ranges::transform(all, std::back_inserter(entries), windows::narrow);
    return entries;
}

}  // namespace orva::test
