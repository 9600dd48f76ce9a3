#pragma once

// A Windows program gets one line and splits it itself. Most do so by the rules of the C library; the
// command interpreter, which also runs batch files, has rules of its own.

#include <map>
#include <string>
#include <vector>

#include "platform/process.h"

namespace orva::windows {

/// A `Command` in the terms of `CreateProcessW`.
struct Invocation {
    Path executable;
    std::string line;
    std::map<std::string, std::string> environment;
};

/// Finds the program, which is never looked for in the current folder, and quotes the arguments for it.
IoResult<Invocation> invocation_of(const Command& command);

/// The system's own "cmd.exe", whatever "PATH" holds.
Path command_interpreter();

/// The program and its arguments, by the rules of the C library.
std::vector<std::string> split_command_line(const std::wstring& line);

}  // namespace orva::windows
