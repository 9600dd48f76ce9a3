#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "async/spawn.h"
#include "net/http_server.h"

namespace orva::test {

/// Serves a router on a free loopback port, on the current thread's loop, for as long as it lives.
class TestServer {
public:
    explicit TestServer(Router router, HttpLimits limits = {});

    std::uint16_t port() const { return port_; }

    /// "http://127.0.0.1:<port>" followed by `target`.
    std::string url(std::string_view target = "") const;

private:
    std::uint16_t port_ = 0;
    TaskHandle serving_;
};

}  // namespace orva::test
