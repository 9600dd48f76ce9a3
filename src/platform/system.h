#pragma once

// Facts about the machine, and what the process asks of it at start. Safe from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orva {

enum class OperatingSystem { Linux, Windows };

#ifdef _WIN32
inline constexpr OperatingSystem operating_system = OperatingSystem::Windows;
#else
inline constexpr OperatingSystem operating_system = OperatingSystem::Linux;
#endif

/// The first call of `main`. Afterwards a write to a closed pipe or socket is an error and no signal,
/// children can be waited for, as many descriptors as allowed can be open, and the console speaks UTF-8.
/// The descriptors that the process was started with are noted, for `PrivateDestination`.
void prepare_process();

/// Has `stop` called once, on a thread of its own, when the user or the system asks the process to end:
/// Ctrl-C or SIGTERM, and on Windows also Ctrl-Break, the console's close, log-off and shut-down. A second
/// Ctrl-C ends the process at once. After a close, log-off or shut-down Windows ends the process within a
/// few seconds, whether or not `stop` is done by then. To be called once.
void on_termination_request(std::function<void()> stop);

/// Cores, not hardware threads; 1 when the system does not tell.
std::uint32_t physical_core_count();

std::uint64_t total_memory_bytes();

/// The time since the machine started.
std::chrono::milliseconds system_uptime();

/// The name that the machine goes by; empty when the system does not tell.
std::string host_name();

/// Whether this process runs as the superuser. False on Windows.
bool is_root();

/// Whether a program started from here can open a window. True on Windows.
bool has_display();

/// How many descriptors the process may have open at once, as the limit stands now. Nothing where the
/// system sets no such limit, as on Windows.
std::optional<std::size_t> descriptor_limit();

}  // namespace orva
