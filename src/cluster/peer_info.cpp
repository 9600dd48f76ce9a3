#include "cluster/peer_info.h"

#include "async/blocking.h"
#include "cluster/local_addresses.h"
#include "platform/environment.h"
#include "platform/system.h"
#include "support/random.h"
#include "support/version.h"
#include "voice/config.h"
#include "voice/gpu.h"

namespace orva {

PeerInfo registered_peer_info(const RegisterPayload& registration) {
    const bool is_daemon = registration.peer_type == "daemon";
    return {
        .host = registration.host,
        .port = registration.port,
        .version = registration.version,
        .device = registration.device,
        .peer_type = is_daemon ? "daemon" : "client",
        .install_type = registration.install_type.value_or("daemon"),
        .capabilities = registration.capabilities.value_or(Capabilities{}),
        .score = is_daemon ? 100U : 1U,
    };
}

std::uint32_t node_score(std::uint32_t physical_cores, std::uint32_t memory_gib,
                         std::uint32_t uptime_minutes) {
    return 5 * physical_cores + memory_gib + (uptime_minutes >= 6 ? 10 : 0);
}

Task<Capabilities> local_capabilities() {
    const bool listens = (co_await blocking(load_voice_config)).enabled;
    const bool has_gpu = !(co_await detect_gpu_backends()).empty();
    co_return Capabilities{.gpu = has_gpu, .stt = listens, .storage = true};
}

PeerInfo build_local_peer_info(std::uint16_t port, const Capabilities& capabilities) {
    const std::vector<std::string> addresses = local_ipv4();
    return {
        .host = addresses.empty() ? "127.0.0.1" : addresses.front(),
        .port = port,
        .version = std::string(api_version),
        .device = "windows",
        .install_type = get_env("ORVA_INSTALL").value_or("daemon"),
        .capabilities = capabilities,
        .score = node_score(physical_core_count(), static_cast<std::uint32_t>(total_memory_bytes() >> 30),
                            static_cast<std::uint32_t>(system_uptime() / std::chrono::minutes(1))),
        .instance_id = new_uuid(),
    };
}

}  // namespace orva
