#include "platform/windows/command_line.h"

#include <span>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/windows/system_call.h"
#include "support/text.h"

// Needs <windows.h> before it.
#include <shellapi.h>

namespace orva::windows {
namespace {

/// Holds "%". The interpreter has no escape for that sign, but does not look again at what it has expanded.
constexpr std::string_view percent_variable = "ORVA_PERCENT_SIGN";

Path system_folder() {
    return text_from([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); })
        .value_or(LR"(C:\Windows\System32)");
}

std::string extension_of(const Path& path) {
    return to_ascii_lower(to_utf8(path.extension()));
}

bool is_batch_file(const Path& path) {
    return extension_of(path) == ".bat" || extension_of(path) == ".cmd";
}

/// A file without an extension is passed over: beside "npm.cmd" lies "npm", a script for other systems.
std::optional<Path> with_program_extension(const Path& path) {
    if (path.has_extension() && is_file(path)) return path;
    for (const char* extension : {".exe", ".com", ".cmd", ".bat"}) {
        if (auto candidate = Path(path) += extension; is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

IoResult<Path> locate(const Command& command) {
    if (command.program.has_parent_path()) {
        const Path path = TRY(full_path(command.directory / command.program));
        return with_program_extension(path).value_or(path);
    }
    auto folders = search_path();
    folders.push_back(system_folder());
    for (const auto& folder : folders) {
        if (auto found = with_program_extension(TRY(full_path(folder / command.program)))) return *found;
    }
    return os_error(ERROR_FILE_NOT_FOUND);
}

/// `text` between quotes, with `escape` before each quote of its own. Backslashes count only before a quote.
std::string in_quotes(std::string_view text, char escape) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char character : text) {
        if (character == '"') quoted.append(backslashes, '\\') += escape;
        backslashes = character == '\\' ? backslashes + 1 : 0;
        quoted += character;
    }
    return quoted.append(backslashes, '\\') += '"';
}

std::string program_word(std::string_view argument) {
    // Programs that come from POSIX, such as Git's shell, also expand patterns that stand outside quotes.
    const bool plain =
        !argument.empty() && argument.find_first_of(" \t\r\n\v\"'*?[{(~") == std::string_view::npos;
    return plain ? std::string(argument) : in_quotes(argument, '\\');
}

/// The interpreter knows no backslash: only doubled quotes keep all of the word, and its "&", inside quotes.
IoResult<std::string> batch_word(std::string_view argument) {
    if (argument.find_first_of("\r\n") != std::string_view::npos) {
        return fail(IoError{IoError::Kind::InvalidInput, "a batch file cannot be given a line break"});
    }
    return replace_all(in_quotes(argument, '"'), "%", fmt::format("%{}%", percent_variable));
}

/// With "/S" the interpreter takes off the outer quotes and reads the rest as it stands.
Invocation interpreted(std::string_view switches, std::string_view line, const Command& command) {
    return {command_interpreter(), fmt::format("cmd {} \"{}\"", switches, line), command.environment};
}

IoResult<Invocation> batch_invocation(const Path& file, const Command& command) {
    std::string line = TRY(batch_word(to_utf8(file)));
    for (const auto& argument : command.arguments) line += ' ' + TRY(batch_word(argument));
    // No start-up script, and no "!" expansion, whatever the registry says.
    auto invocation = interpreted("/D /V:OFF /S /C", line, command);
    invocation.environment[std::string(percent_variable)] = "%";
    return invocation;
}

bool is_shell_command(const Command& command) {
    return command.arguments.size() == 2 && command.arguments[0] == "/C" &&
           command.program == command_interpreter();
}

}  // namespace

IoResult<Invocation> invocation_of(const Command& command) {
    if (is_shell_command(command)) return interpreted("/S /C", command.arguments[1], command);

    const Path executable = TRY(locate(command));
    if (is_batch_file(executable)) {
        TRY(file_info(executable));
        return batch_invocation(executable, command);
    }
    auto line = fmt::format("\"{}\"", executable);
    for (const auto& argument : command.arguments) line += ' ' + program_word(argument);
    return Invocation{executable, std::move(line), command.environment};
}

Path command_interpreter() {
    return system_folder() / "cmd.exe";
}

std::vector<std::string> split_command_line(const std::wstring& line) {
    std::vector<std::string> words;
    if (line.empty()) return words;  // Would yield our own path.
    int count = 0;
    const LocalMemory<wchar_t*> list(::CommandLineToArgvW(line.c_str(), &count));
    for (const wchar_t* word : std::span(list.get(), list ? count : 0)) words.push_back(narrow(word));
    return words;
}

}  // namespace orva::windows
