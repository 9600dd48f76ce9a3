#pragma once

// Where the daemon keeps its files. By default every folder is `.orva` in the user's profile; they differ in
// which variable moves them. Each call reads the environment afresh, from any thread.

#include <cstdint>
#include <string>

#include "platform/path.h"
#include "support/result.h"

namespace orva {

inline constexpr std::uint16_t default_port = 7779;

/// Makes all that the program creates in its folders open to this user alone. For the start of the program,
/// before other threads use files. A folder that a variable moves to the profile itself, to the current
/// folder or to the root is left as it is.
void keep_folders_private();

/// Closes what is already in the program's folders to everybody else, and counts what was open. Blocks.
std::size_t make_folders_private();

/// Removes from the program's folders the temporary files that a writer killed in the middle of a replacement
/// left, but none that a running writer still holds, and counts them. Blocks.
std::size_t clear_abandoned_temporaries();

/// `.orva` in the profile, else in the current folder. No variable moves it. Creates nothing.
[[nodiscard]] Path profile_orva_dir();

/// `profile_orva_dir`, created if possible: the log, PID files, token and databases.
[[nodiscard]] Path user_orva_dir();

/// Configuration, browser profile and models; moved by a non-empty ORVA_DATA_DIR. Created if missing.
[[nodiscard]] Result<Path> data_dir();

/// Where `data_dir` is, or a failure that names the variable that is missing. Creates nothing.
[[nodiscard]] Result<Path> data_dir_path();

/// The body's identity files; moved by ORVA_HOME, even an empty one. Creates nothing.
[[nodiscard]] Path orva_home_dir();

/// `keys` in the home folder, except that a variable counts even when it is not Unicode. Creates nothing.
[[nodiscard]] Path keys_dir();

// In `profile_orva_dir`. Creates nothing.
[[nodiscard]] Path skills_dir();
[[nodiscard]] Path code_index_dir();

// In the user folder.
[[nodiscard]] Path memory_db_path();
[[nodiscard]] Path daemon_db_path(std::uint16_t port);
[[nodiscard]] Path proposals_path();
[[nodiscard]] Path pipelines_path();

// In the home folder.
[[nodiscard]] Path body_name_path();
[[nodiscard]] Path login_mode_path();
[[nodiscard]] Path pending_imports_path();
[[nodiscard]] Path devices_path();
[[nodiscard]] Path revoked_devices_path();
[[nodiscard]] Path join_file_path();

// In the keys folder.
[[nodiscard]] Path master_key_path();
[[nodiscard]] Path users_path();

// Bare names, to be joined to `data_dir`.
[[nodiscard]] Path browser_pid_path(std::uint16_t port);
[[nodiscard]] Path browser_profile_path(std::uint16_t port);

}  // namespace orva
