#include "daemon/log_viewer.h"

#include <cstdio>
#include <thread>

#include "async/task.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/utf8.h"

namespace orva {
namespace {

constexpr std::size_t read_size = 256 * 1024;
constexpr Duration follow_interval = 500ms;

bool print(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

/// The text at `offset`, which moves past it. A character that is only partly there is left for later.
std::string read_on(const FileReader& file, std::uint64_t& offset) {
    std::string bytes = file.read_at(offset, read_size).value_or("");
    bytes.resize(bytes.size() - incomplete_tail_size(bytes));
    offset += bytes.size();
    return decode_lossy(bytes);
}

}  // namespace

Result<> follow_log(const Path& path) {
    if (!path_exists(path)) {
        log_info("No existe archivo de log en {}.", path);
        return {};
    }
    const auto file = FileReader::open(path);
    if (!file) return fail("Error abriendo log: {}", file.error());

    std::uint64_t offset = 0;
    while (true) {
        const std::string text = read_on(*file, offset);
        if (!print(text)) return {};
        if (text.empty()) std::this_thread::sleep_for(follow_interval);
    }
}

}  // namespace orva
