#include "runtime/slash_command.h"

#include <fmt/format.h>

#include "support/text.h"

namespace orva {
namespace {

/// All or nothing, unlike `percent_decode`: a command that ends inside an escape, or whose bytes would not
/// be UTF-8, was never encoded.
std::optional<std::string> decode_command(std::string_view command) {
    std::string decoded;
    while (const auto halves = split_once(command, "%")) {
        const auto [plain, escaped] = *halves;
        if (escaped.size() < 2) return std::nullopt;
        const std::string_view digits = escaped.substr(0, 2);
        const auto byte = parse_integer<std::uint8_t>(digits, 16);
        decoded += plain;
        decoded += byte ? std::string(1, static_cast<char>(*byte)) : fmt::format("%{}", digits);
        command = escaped.substr(2);
    }
    decoded += command;
    if (!is_valid_utf8(decoded)) return std::nullopt;
    return decoded;
}

SlashCommand title_command(std::string_view args) {
    std::string title(trim(args));
    if (title.empty()) return slash_command::Notice{"error", "Usage: /title <session title>"};
    return slash_command::SetTitle{std::move(title)};
}

SlashCommand temperature_command(std::string_view args) {
    const auto temperature = static_cast<float>(parse_float(trim(args)).value_or(-1));
    if (temperature < 0 || temperature > 2)
        return slash_command::Notice{"error", "Usage: /temperature <0.0-2.0>"};
    return slash_command::SetTemperature{temperature};
}

}  // namespace

SlashCommand read_slash_command(std::string_view typed, std::string_view args) {
    const std::string command = decode_command(typed).value_or(std::string(typed));
    const std::string_view name = strip_prefix(command, "/").value_or(command);
    if (name == "title") return title_command(args);
    if (name == "temperature") return temperature_command(args);
    if (name == "clear")
        return slash_command::Notice{"info", "Clear not yet implemented. Start a new session instead."};
    return slash_command::Prompt{args.empty() ? command : fmt::format("{} {}", command, args)};
}

}  // namespace orva
