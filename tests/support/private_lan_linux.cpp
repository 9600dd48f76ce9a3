/*
 * Builds hosts out of network namespaces, each held open by a descriptor. Work for a host runs on
 * a fresh thread that enters its namespace, so the caller's thread stays where it was. A host is
 * wired by one command run in the switch and others run in itself.
 */
#include <cstdlib>
#include <future>
#include <system_error>

#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <unistd.h>

#include "tests/support/private_lan.h"

namespace orva::test {
namespace {

int check(int result, const char* call) {
    if (result < 0) throw std::system_error(errno, std::generic_category(), call);
    return result;
}

/// A namespace belongs to a thread, so the caller's stays as it is.
void on_new_thread(const std::function<void()>& work) {
    // get() waits for the work and rethrows here what it threw.
    std::async(std::launch::async, work).get();
}

}  // namespace

NetworkNamespace::NetworkNamespace() {
    on_new_thread([this] {
        check(unshare(CLONE_NEWNET), "unshare");
        // The path has to name this thread, since /proc/self shows the main thread's namespace.
        // The open descriptor keeps the namespace alive after the thread ends.
        descriptor_ = check(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC), "open");
    });
}

NetworkNamespace::~NetworkNamespace() {
    close(descriptor_);
}

void NetworkNamespace::inside(const std::function<void()>& work) const {
    on_new_thread([&] {
        check(setns(descriptor_, CLONE_NEWNET), "setns");
        work();
    });
}

void NetworkNamespace::run(const std::string& command) const {
    inside([&] {
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    });
}

std::string NetworkNamespace::path() const {
    // Spelled with the process id, as "self" would mean `ip` when `ip` reads it.
    return fmt::format("/proc/{}/fd/{}", getpid(), descriptor_);
}

LanSwitch::LanSwitch() {
    run("ip link add name switch up type bridge");
}

LanHost::LanHost(const LanSwitch& lan, int number) {
    // Number 2 makes "port2" on the switch, with its other end as eth0 in the host, at 10.77.0.2.
    // A number can be used once per switch.
    lan.run(fmt::format("ip link add name port{} master switch up type veth peer name eth0 netns {}", number,
                        path()));
    run(fmt::format("ip link set lo up && ip address add 10.77.0.{}/24 dev eth0", number));
    plug_in();
}

}  // namespace orva::test
