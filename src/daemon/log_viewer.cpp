#include "daemon/log_viewer.h"

#include <cstdio>
#include <thread>

#include "async/task.h"
#include "support/log.h"
#include "support/utf8.h"

namespace orva {
namespace {

constexpr std::size_t read_size = 256 * 1024;
constexpr Duration follow_interval = 500ms;

bool print(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

std::string LogTail::read_more() {
    std::string bytes = file_.read_at(offset_, read_size).value_or("");
    bytes.resize(bytes.size() - incomplete_tail_size(bytes));
    offset_ += bytes.size();
    return decode_lossy(bytes);
}

Result<> follow_log(const Path& path) {
    if (!path_exists(path)) {
        log_info("No existe archivo de log en {}.", path);
        return {};
    }
    auto file = FileReader::open(path);
    if (!file) return fail("Error abriendo log: {}", file.error());

    LogTail tail(*std::move(file));
    while (true) {
        const std::string text = tail.read_more();
        if (!print(text)) return {};
        if (text.empty()) std::this_thread::sleep_for(follow_interval);
    }
}

}  // namespace orva
