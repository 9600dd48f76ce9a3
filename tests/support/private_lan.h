#pragma once

// Separate hosts on one switch, with no way out: network namespaces joined by veth pairs and a bridge.
// Linux only. Every call blocks, and throws when it fails.

#include <functional>
#include <string>

namespace orva::test {

class NetworkNamespace {
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    /// Calls `work` on a thread inside. The sockets, threads and processes that it makes stay inside, so a
    /// `Daemon` made there runs on this host and can be driven from anywhere.
    void inside(const std::function<void()>& work) const;

    /// Runs a shell command inside.
    void run(const std::string& command) const;

    /// How `ip` can name it.
    std::string path() const;

private:
    int descriptor_ = -1;
};

class LanSwitch : public NetworkNamespace {
public:
    LanSwitch();
};

/// The host "10.77.0.<number>".
class LanHost : public NetworkNamespace {
public:
    LanHost(const LanSwitch& lan, int number);

    void unplug() const { run("ip link set eth0 down"); }
    void plug_in() const { run("ip link set eth0 up"); }
};

}  // namespace orva::test
