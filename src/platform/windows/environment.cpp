#include "platform/environment.h"

#include "platform/files.h"
#include "platform/windows/command_line.h"
#include "platform/windows/system_call.h"
#include "support/text.h"

namespace orva {

using namespace windows;

namespace {

std::optional<std::wstring> raw_variable(std::string_view name) {
    const auto wide_name = widen(name);
    auto value = text_from([&](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(wide_name.c_str(), buffer, size);
    });
    return value ? std::optional(*std::move(value)) : std::nullopt;
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
    const auto value = raw_variable(name);
    if (!value) return std::nullopt;
    auto text = narrow(*value);
    const bool is_unicode = widen(text) == *value;
    return is_unicode ? std::optional(std::move(text)) : std::nullopt;
}

std::optional<Path> get_env_path(std::string_view name) {
    return raw_variable(name);
}

void set_env(std::string_view name, std::string_view value) {
    ::SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

void unset_env(std::string_view name) {
    ::SetEnvironmentVariableW(widen(name).c_str(), nullptr);
}

std::vector<std::string> program_arguments(int, char**) {
    // Those of `main` are in a code page, which cannot hold every character.
    auto words = split_command_line(::GetCommandLineW());
    if (!words.empty()) words.erase(words.begin());
    return words;
}

Path system_temporary_folder() {
    const Path folder =
        text_from([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); }).value_or(L".\\");
    return folder.parent_path();  // Drops the separator at its end.
}

IoResult<Path> current_folder() {
    return text_from([](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

IoResult<> set_current_folder(const Path& path) {
    return check(::SetCurrentDirectoryW(TRY(full_path(path)).c_str()));
}

IoResult<Path> executable_path() {
    return text_from([](wchar_t* buffer, DWORD size) { return ::GetModuleFileNameW(nullptr, buffer, size); })
        .map(unmarked_path);
}

Path executable_name(std::string_view name) {
    return to_path(name) += ".exe";
}

std::vector<Path> search_path() {
    std::vector<Path> folders;
    std::wstring folder;
    bool quoted = false;
    const auto end_entry = [&] {
        if (!folder.empty()) folders.emplace_back(std::exchange(folder, {}));
    };
    for (const wchar_t character : raw_variable("PATH").value_or(L"")) {
        if (character == L'"') {
            quoted = !quoted;
        } else if (character == L';' && !quoted) {
            end_entry();
        } else {
            folder += character;
        }
    }
    end_entry();
    return folders;
}

std::optional<Path> find_program(std::string_view name) {
    const auto extensions = to_lower(get_env("PATHEXT").value_or(".EXE;.CMD;.BAT"));
    for (const auto& folder : search_path()) {
        for (const auto extension : split(extensions, ';')) {
            auto candidate = folder / to_path(fmt::format("{}{}", name, extension));
            if (is_file(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace orva
