#pragma once

// The subcommands of `orvad`, and the reading of its command line into one of them. Nothing is printed or run
// here.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/folders.h"
#include "support/result.h"

namespace orva {

namespace cli {

struct Start {
    std::uint16_t port = default_port;
    bool foreground = false;
};

struct Stop {};
struct Status {};

struct Restart {
    std::uint16_t port = default_port;
};

struct Logs {};

struct ExportMemory {
    std::string file;
};

struct ImportMemory {
    std::string file;
};

}  // namespace cli

using CliCommand = std::variant<cli::Start, cli::Stop, cli::Status, cli::Restart, cli::Logs,
                                cli::ExportMemory, cli::ImportMemory>;

/// What the parser says in place of a command: the help, the version, or why it refuses.
struct ParserAnswer {
    std::string text;
    bool refused = false;
};

/// `arguments` are those after the program's name. Prints nothing.
Result<CliCommand, ParserAnswer> parse_command_line(std::vector<std::string> arguments);

}  // namespace orva
