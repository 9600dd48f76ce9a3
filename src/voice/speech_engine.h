#pragma once

// Text-to-speech by the edge-tts program. Belongs to the event loop; any number of calls may overlap.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.h"
#include "support/json.h"
#include "voice/wav.h"

namespace orva {

/// "ORVA_EDGE_VOICE", or a Mexican voice.
std::string default_edge_voice();

struct Speech {
    std::string wav_base64;
    std::uint64_t duration_ms = 0;
};

class EdgeTtsFallback {
public:
    /// Looks for the program, once: one that is installed later is used after a restart. Blocks.
    explicit EdgeTtsFallback(Duration time_limit = 60s);

    Task<Result<Speech>> synthesize(std::string text, std::optional<std::string> voice = {}) const;

    /// Plays the text on the default output, and then yields how many milliseconds it lasted.
    Task<Result<std::uint64_t>> speak(std::string text) const;

    Json status() const;

private:
    Task<Result<Sound>> voice_text(std::string text, std::string voice) const;

    Duration time_limit_;
    bool available_;
};

}  // namespace orva
