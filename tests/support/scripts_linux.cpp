/*
 * Writes an executable script into the "bin" folder of the profile and puts that folder at the
 * front of "PATH", where it hides programs of the same name.
 */
#include "platform/environment.h"
#include "platform/files.h"
#include "tests/support/async_test.h"
#include "tests/support/scripts.h"

namespace orva::test {

void install_script(std::string_view name, std::string_view body) {
    const Path folder = must(profile_folder()) / "bin";
    must(create_folders(folder));
    must(write_file(folder / name, fmt::format("#!/bin/sh\n{}\n", body)));
    std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    set_env("PATH", fmt::format("{}:{}", folder, get_env("PATH").value_or("")));
}

}  // namespace orva::test
