/*
 * Sends each finished line either to the innermost living `LogCapture` or to a standard stream.
 * One mutex covers the choice, the write and the captured entries, so lines from several threads
 * do not mix. `RecurringFailure` sits on top and passes on only changes of state.
 */
#include "support/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "support/text.h"

namespace orva {
namespace {

std::mutex log_mutex;
// Top of a stack linked through `outer_`, guarded by `log_mutex`. Only this capture receives a
// line; the outer ones do not see it.
LogCapture* innermost_capture = nullptr;

/// `line` with each run of ASCII digits as one mark that no text holds.
std::string without_numbers(std::string_view line) {
    std::string shape;
    bool in_number = false;
    for (const char c : line) {
        // "took 12 ms" and "took 345 ms" get the same shape, as a run leaves one mark whatever its
        // length.
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            shape += c;
        else if (!in_number)
            shape += '\0';
        in_number = digit;
    }
    return shape;
}

}  // namespace

void log_line(LogStream stream, std::string line) {
    const std::scoped_lock lock(log_mutex);
    if (innermost_capture) {
        innermost_capture->entries_.emplace_back(stream, std::move(line));
        return;
    }
    line += '\n';
    // A log that cannot be written is no reason to fail, and there is nowhere to report it.
    std::FILE* file = stream == LogStream::Output ? stdout : stderr;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

void RecurringFailure::failed(std::string line) {
    // Taken before `line` is moved away.
    std::string shape = without_numbers(line);
    // Only the last shape is remembered, so two failures that alternate are logged each time.
    if (logged_ == shape) return;
    log_line(LogStream::Error, std::move(line));
    logged_ = std::move(shape);
}

void RecurringFailure::recovered(std::string line) {
    // Clears the memory as well: a second recovery stays silent, and the same failure is logged
    // again if it returns.
    if (std::exchange(logged_, std::nullopt)) log_line(LogStream::Output, std::move(line));
}

LogCapture::LogCapture() {
    const std::scoped_lock lock(log_mutex);
    outer_ = std::exchange(innermost_capture, this);
}

LogCapture::~LogCapture() {
    const std::scoped_lock lock(log_mutex);
    // Relies on captures ending in the reverse order of their creation.
    innermost_capture = outer_;
}

std::vector<std::string> LogCapture::lines() const {
    const std::scoped_lock lock(log_mutex);
    std::vector<std::string> found;
    for (const auto& [stream, line] : entries_) found.push_back(line);
    return found;
}

std::vector<std::string> LogCapture::lines(LogStream stream) const {
    const std::scoped_lock lock(log_mutex);
    std::vector<std::string> found;
    for (const auto& [used, line] : entries_) {
        if (used == stream) found.push_back(line);
    }
    return found;
}

bool LogCapture::contains(std::string_view part) const {
    // `lines` takes the lock and returns a copy. Holding `log_mutex` here too would deadlock, as
    // it is not recursive.
    return std::ranges::any_of(lines(), [&](const std::string& line) { return orva::contains(line, part); });
}

}  // namespace orva
