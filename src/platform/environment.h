#pragma once

// The process's variables and well-known places. Safe from any thread, but for `set_env` and `unset_env`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_error.h"
#include "platform/path.h"

namespace orva {

/// The arguments after the program's name, as UTF-8, given what `main` was given.
std::vector<std::string> program_arguments(int argc, char** argv);

/// Nothing when the variable is unset or is not Unicode. An empty value is a value.
std::optional<std::string> get_env(std::string_view name);

/// The variable as a path, whatever its encoding.
std::optional<Path> get_env_path(std::string_view name);

/// No other thread may use the environment meanwhile.
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

/// "USERPROFILE", or "HOME" when that is unset. A value that is not Unicode counts as unset.
std::optional<Path> profile_folder();

/// The temporary folder that all programs share. `TemporaryFolder` makes a private one inside it.
Path system_temporary_folder();

IoResult<Path> current_folder();

/// For tests: the current folder belongs to the whole process.
IoResult<> set_current_folder(const Path& path);

/// The absolute path of the running program.
IoResult<Path> executable_path();

/// The file name of a program: `name` with ".exe" on Windows, `name` itself elsewhere.
Path executable_name(std::string_view name);

/// The folders of "PATH", in order, without empty entries.
std::vector<Path> search_path();

/// The first program called `name` in `search_path()`. On Windows each extension of "PATHEXT" is tried
/// in each folder; elsewhere the file must be executable. Blocks.
std::optional<Path> find_program(std::string_view name);

}  // namespace orva
