#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/text.h"
#include "tests/support/async_test.h"

namespace orva::test {

/// Writes each text to its path, making the folders on the way.
inline void put_files(std::initializer_list<std::pair<std::string_view, std::string_view>> files) {
    for (const auto& [name, text] : files) {
        must(create_folders(to_path(name).parent_path()));
        must(write_file(to_path(name), text));
    }
}

inline std::string content_of(std::string_view name) {
    return must(read_file(to_path(name)));
}

/// `text` with "/" for every separator, so that one expectation serves all systems.
inline std::string with_slashes(std::string_view text) {
    return replace_all(text, "\\", "/");
}

/// The lines of `with_slashes(text)`.
inline std::vector<std::string> lines_of(std::string_view text) {
    const std::string uniform = with_slashes(text);
    const auto views = lines(uniform);
    return {views.begin(), views.end()};
}

inline std::string repeated(std::string_view text, std::size_t count) {
    return join(std::vector(count, text), "");
}

}  // namespace orva::test
