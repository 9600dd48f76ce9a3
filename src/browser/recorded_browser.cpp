#include "browser/recorded_browser.h"

#include "core/folders.h"
#include "platform/files.h"
#include "support/text.h"

namespace orva {
namespace {

/// The folder of the default port is a prefix of every other port's, so its name must end there.
bool names_folder(const std::string& command_line, const std::string& folder) {
    return command_line.ends_with(folder) || contains(command_line, folder + ' ') ||
           contains(command_line, folder + '"');
}

}  // namespace

std::optional<ProcessId> find_recorded_browser(const Path& data_folder, std::uint16_t port) {
    const std::string text = read_text_file(data_folder / browser_pid_path(port)).value_or("");
    const auto pid = parse_integer<ProcessId>(trim(text));
    const auto process = pid ? process_info(*pid) : std::nullopt;
    const std::string profile = to_utf8(data_folder / browser_profile_path(port));
    return process && names_folder(process->command_line, profile) ? pid : std::nullopt;
}

}  // namespace orva
