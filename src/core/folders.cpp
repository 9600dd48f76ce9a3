#include "core/folders.h"

#include <algorithm>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/path.h"

namespace orva {
namespace {

constexpr const char* folder_name = ".orva";

/// Daemons on other ports than the default keep their files apart by a suffix.
Path instance_name(std::string_view stem, std::uint16_t port, std::string_view extension) {
    const std::string suffix = port == default_port ? "" : fmt::format("-{}", port);
    return to_path(fmt::format("{}{}{}", stem, suffix, extension));
}

Path without_final_separator(const Path& path) {
    Path normal = path.lexically_normal();
    return normal.filename().empty() ? normal.parent_path() : normal;
}

/// Each folder that holds the program's files alone, once: none that holds the profile.
std::vector<Path> state_folders() {
    const Path profile = without_final_separator(profile_folder().value_or(Path()));
    std::vector<Path> folders;
    for (const Path& each :
         {profile_orva_dir(), data_dir_path().value_or(Path()), orva_home_dir(), keys_dir()}) {
        const Path folder = without_final_separator(each);
        if (!folder.is_absolute() || !folder.has_relative_path() || is_within(profile, folder)) continue;
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

/// `state_folders` without those that lie in another of them.
std::vector<Path> own_folders() {
    std::vector<Path> folders;
    for (Path& folder : state_folders()) {
        if (std::ranges::any_of(folders, [&](const Path& kept) { return is_within(folder, kept); })) continue;
        std::erase_if(folders, [&](const Path& kept) { return is_within(kept, folder); });
        folders.push_back(std::move(folder));
    }
    return folders;
}

}  // namespace

void keep_folders_private() {
    for (const Path& folder : own_folders()) keep_private_below(folder);
}

std::size_t make_folders_private() {
    std::size_t closed = 0;
    for (const Path& folder : own_folders()) closed += make_tree_private(folder);
    return closed;
}

std::size_t clear_abandoned_temporaries() {
    std::size_t removed = 0;
    for (const Path& folder : state_folders()) removed += remove_abandoned_temporaries(folder);
    return removed;
}

Result<Path> data_dir_path() {
    if (const auto moved = get_env("ORVA_DATA_DIR"); moved && !moved->empty()) return to_path(*moved);
    if (const auto profile = profile_folder()) return *profile / folder_name;
    return fail("no se pudo determinar el directorio de datos de ORVA: falta la variable USERPROFILE");
}

Path profile_orva_dir() {
    const auto profile = profile_folder();
    return (profile ? *profile : current_folder().value_or(Path())) / folder_name;
}

Path user_orva_dir() {
    Path folder = profile_orva_dir();
    std::ignore = create_folders(folder);  // A failure shows when a file in it is written.
    return folder;
}

Result<Path> data_dir() {
    Path folder = TRY(data_dir_path());
    if (const auto created = create_folders(folder); !created) {
        return fail("no se pudo crear el directorio de datos de ORVA en {}: {}", folder, created.error());
    }
    return folder;
}

Path orva_home_dir() {
    const auto moved = get_env("ORVA_HOME");
    return moved ? to_path(*moved) : profile_folder().value_or(Path()) / folder_name;
}

Path keys_dir() {
    if (const auto moved = get_env_path("ORVA_HOME")) return *moved / "keys";
    const Path profile = get_env_path("USERPROFILE").value_or(get_env_path("HOME").value_or(Path()));
    return profile / folder_name / "keys";
}

Path skills_dir() {
    return profile_orva_dir() / "skills";
}

Path code_index_dir() {
    return profile_orva_dir() / "code-rag";
}

Path memory_db_path() {
    return user_orva_dir() / "memory.db";
}

Path daemon_db_path(std::uint16_t port) {
    return user_orva_dir() / instance_name("daemon", port, ".db");
}

Path proposals_path() {
    return user_orva_dir() / "proposals.json";
}

Path pipelines_path() {
    return user_orva_dir() / "pipelines.json";
}

Path body_name_path() {
    return orva_home_dir() / "body_name.json";
}

Path login_mode_path() {
    return orva_home_dir() / "login_mode.json";
}

Path pending_imports_path() {
    return orva_home_dir() / "pending_imports.json";
}

Path devices_path() {
    return orva_home_dir() / "devices.json";
}

Path revoked_devices_path() {
    return orva_home_dir() / "revoked_devices.json";
}

Path join_file_path() {
    return orva_home_dir() / "join.json";
}

Path master_key_path() {
    return keys_dir() / "master_key.json";
}

Path users_path() {
    return keys_dir() / "users.json";
}

Path browser_pid_path(std::uint16_t port) {
    return instance_name("browser", port, ".pid");
}

Path browser_profile_path(std::uint16_t port) {
    return instance_name("browser-profile", port, "");
}

}  // namespace orva
