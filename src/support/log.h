#pragma once

// The log: plain lines that begin with a "[component]" tag. Any thread may log. Each line is written
// whole, with its line break added, and flushed at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace orva {

enum class LogStream { Output, Error };

void log_line(LogStream stream, std::string line);

/// Logs to standard output.
template <class... Arguments>
void log_info(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    log_line(LogStream::Output, fmt::format(format, std::forward<Arguments>(arguments)...));
}

/// Logs to standard error.
template <class... Arguments>
void log_error(fmt::format_string<Arguments...> format, Arguments&&... arguments) {
    log_line(LogStream::Error, fmt::format(format, std::forward<Arguments>(arguments)...));
}

/// Tells of a failure that keeps coming back when it begins or its text changes, not at each return, and
/// once when it has passed. Texts that differ only in their numbers, such as the milliseconds that a failed
/// connection took, tell of the same failure. For one thread at a time.
class RecurringFailure {
public:
    /// Logs `line` to standard error, unless it is the line that was logged last, numbers aside.
    void failed(std::string line);

    /// Logs `line` to standard output if a failure was logged since the last recovery.
    void recovered(std::string line);

private:
    std::optional<std::string> logged_;  ///< With each run of digits as one mark.
};

/// While it lives, keeps the lines that any thread logs in place of printing them. Captures may nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The lines so far, without their line breaks.
    std::vector<std::string> lines() const;
    std::vector<std::string> lines(LogStream stream) const;

    /// Whether any line so far holds `part`.
    bool contains(std::string_view part) const;

private:
    friend void log_line(LogStream stream, std::string line);

    std::vector<std::pair<LogStream, std::string>> entries_;
    LogCapture* outer_;
};

}  // namespace orva
