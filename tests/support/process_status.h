#pragma once

#include "platform/files.h"
#include "platform/process.h"
#include "support/regex.h"
#include "support/text.h"

namespace orva::test {

/// A number of the process's status, such as "VmRSS" (in KiB) or "Threads". Linux only.
inline double process_status(ProcessId process, std::string_view name) {
    const std::string status = read_file(to_path(fmt::format("/proc/{}/status", process))).value();
    return parse_float(Regex(fmt::format(R"({}:\s*(\d+))", name)).find(status).value().group(1)).value();
}

/// The processor time that a thread has had so far, from the `schedstat` file of its folder in "/proc".
inline double schedstat_seconds(const Path& thread) {
    return parse_float(split(read_file(thread / "schedstat").value(), ' ').front()).value() / 1e9;
}

/// Of the process's main thread alone, as its own clock counts it: in the daemon, the event loop's.
inline double thread_processor_seconds(ProcessId process) {
    return schedstat_seconds(to_path(fmt::format("/proc/{}/task/{}", process, process)));
}

/// Of all the process's threads.
inline double processor_seconds(ProcessId process) {
    const Path threads = to_path(fmt::format("/proc/{}/task", process));
    // Held here: a range over a member of a temporary would outlive the temporary.
    const std::vector<FolderEntry> entries = list_folder(threads).value();
    double seconds = 0;
    for (const FolderEntry& thread : entries) seconds += schedstat_seconds(threads / thread.name);
    return seconds;
}

/// The most memory that the process has had resident so far.
inline double peak_megabytes(ProcessId process) {
    return process_status(process, "VmHWM") / 1024;
}

}  // namespace orva::test
