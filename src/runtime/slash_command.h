#pragma once

// What the slash commands that a front end sends to a session ask for. Does no I/O.

#include <string>
#include <string_view>
#include <variant>

namespace orva {

namespace slash_command {

struct SetTitle {
    std::string title;  ///< Trimmed, and never empty.
};

struct SetTemperature {
    float temperature = 0;  ///< From 0 to 2.
};

/// Any other command runs as a prompt, its arguments after it.
struct Prompt {
    std::string text;
};

/// A command that is answered at once and changes nothing: wrong usage, or one that is not there yet.
struct Notice {
    std::string_view type;  ///< "error" or "info".
    std::string_view content;
};

}  // namespace slash_command

using SlashCommand = std::variant<slash_command::SetTitle, slash_command::SetTemperature,
                                  slash_command::Prompt, slash_command::Notice>;

/// Reads "/title", "/temperature" or "/clear", with or without the slash, and its arguments. A command that
/// is percent-encoded is decoded first, unless it ends inside an escape or would not be UTF-8.
SlashCommand read_slash_command(std::string_view command, std::string_view args);

}  // namespace orva
