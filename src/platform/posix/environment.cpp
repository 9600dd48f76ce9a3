#include "platform/environment.h"

#include <cstdlib>

#include <unistd.h>

#include "platform/files.h"
#include "platform/posix/process_table.h"
#include "platform/posix/system_call.h"
#include "support/text.h"

namespace orva {
namespace {

std::optional<std::string> raw_variable(std::string_view name) {
    if (const char* value = std::getenv(std::string(name).c_str())) return value;
    return std::nullopt;
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc < 1) return {};
    return {argv + 1, argv + argc};
}

std::optional<std::string> get_env(std::string_view name) {
    auto value = raw_variable(name);
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

std::optional<Path> get_env_path(std::string_view name) {
    return raw_variable(name);
}

void set_env(std::string_view name, std::string_view value) {
    ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void unset_env(std::string_view name) {
    ::unsetenv(std::string(name).c_str());
}

Path system_temporary_folder() {
    const auto folder = get_env_path("TMPDIR");
    return folder && !folder->empty() ? *folder : "/tmp";
}

IoResult<Path> current_folder() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    if (error) return fail(IoError::from_os(error.value()));
    return path;
}

IoResult<> set_current_folder(const Path& path) {
    return posix::check(::chdir(TRY(posix::c_path(path))));
}

IoResult<Path> executable_path() {
    return posix::executable_of("self");
}

Path executable_name(std::string_view name) {
    return to_path(name);
}

std::vector<Path> search_path() {
    std::vector<Path> folders;
    const std::string list = raw_variable("PATH").value_or("");
    for (const std::string_view folder : split(list, ':')) {
        if (!folder.empty()) folders.emplace_back(folder);
    }
    return folders;
}

std::optional<Path> find_program(std::string_view name) {
    for (const auto& folder : search_path()) {
        auto candidate = folder / to_path(name);
        if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

}  // namespace orva
