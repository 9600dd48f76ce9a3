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

/// The most memory that the process has had resident so far.
inline double peak_megabytes(ProcessId process) {
    return process_status(process, "VmHWM") / 1024;
}

}  // namespace orva::test
