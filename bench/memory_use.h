#pragma once

#include "platform/files.h"
#include "platform/process.h"
#include "support/regex.h"
#include "support/text.h"

namespace orva::bench {

/// The most memory that the process has had resident so far. Linux only.
inline double peak_megabytes(ProcessId process) {
    const std::string status = read_file(to_path(fmt::format("/proc/{}/status", process))).value();
    return parse_float(Regex(R"(VmHWM:\s*(\d+) kB)").find(status).value().group(1)).value() / 1024;
}

}  // namespace orva::bench
