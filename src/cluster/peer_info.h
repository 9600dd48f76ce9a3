#pragma once

// How bodies describe themselves to each other. Plain values, for any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.h"
#include "support/record.h"

namespace orva {

struct Capabilities {
    bool mic = false;
    bool speaker = false;
    bool camera = false;
    bool gpu = false;
    bool stt = false;
    bool tts = false;
    bool storage = false;
    bool display = false;
    bool input = false;
};

constexpr auto fields_of(Tag<Capabilities>) {
    using C = Capabilities;
    return fields("Capabilities", defaulted("mic", &C::mic), defaulted("speaker", &C::speaker),
                  defaulted("camera", &C::camera), defaulted("gpu", &C::gpu), defaulted("stt", &C::stt),
                  defaulted("tts", &C::tts), defaulted("storage", &C::storage),
                  defaulted("display", &C::display), defaulted("input", &C::input));
}

struct PeerInfo {
    /// "host:port": its place in the peer table, and where its API is reached.
    std::string key() const { return fmt::format("{}:{}", host, port); }

    std::string host;
    std::uint16_t port = 0;
    std::string version = {};
    std::string device = {};
    std::string peer_type = "daemon";  ///< Or "client", which serves no cluster routes.
    std::string install_type = "daemon";
    Capabilities capabilities = {};
    std::uint32_t score = 0;                      ///< Its strength in the election.
    std::optional<std::string> instance_id = {};  ///< New at each start of a daemon.
};

/// The form of a record that has the members of a `PeerInfo` after the `leading` ones.
constexpr auto peer_fields(std::string_view name, auto... leading) {
    using P = PeerInfo;
    return fields(name, leading..., required("host", &P::host), required("port", &P::port),
                  required("version", &P::version), required("device", &P::device),
                  defaulted("peer_type", &P::peer_type), defaulted("install_type", &P::install_type),
                  defaulted("capabilities", &P::capabilities), required("score", &P::score),
                  defaulted("instance_id", &P::instance_id));
}

constexpr auto fields_of(Tag<PeerInfo>) {
    return peer_fields("PeerInfo");
}

/// What a peer says of itself when it registers over HTTP instead of sending beacons.
struct RegisterPayload {
    std::string host;
    std::uint16_t port = 0;
    std::string version;
    std::string device;
    std::optional<std::string> peer_type;
    std::optional<std::string> install_type;
    std::optional<Capabilities> capabilities;
    std::optional<double> score;  ///< Not believed.
};

constexpr auto fields_of(Tag<RegisterPayload>) {
    using R = RegisterPayload;
    return fields("RegisterPayload", required("host", &R::host), required("port", &R::port),
                  required("version", &R::version), required("device", &R::device),
                  nullable("peer_type", &R::peer_type), nullable("install_type", &R::install_type),
                  nullable("capabilities", &R::capabilities), nullable("score", &R::score));
}

PeerInfo registered_peer_info(const RegisterPayload& registration);

std::uint32_t node_score(std::uint32_t physical_cores, std::uint32_t memory_gib,
                         std::uint32_t uptime_minutes);

/// This body as it is now, with a new instance id. Blocks.
PeerInfo build_local_peer_info(std::uint16_t port, const Capabilities& capabilities);

Task<Capabilities> local_capabilities();

}  // namespace orva
