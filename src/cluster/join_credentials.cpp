#include "cluster/join_credentials.h"

#include "core/folders.h"
#include "support/log.h"

namespace orva {

Task<std::optional<JoinCredentials>> load_join_credentials() {
    co_return (co_await read_shared_file<JoinCredentials>(join_file_path())).value_or(std::nullopt);
}

JoinFile::JoinFile() : file_(join_file_path(), {.access = Access::Private}) {}

Task<> JoinFile::save(JoinCredentials credentials) {
    const auto written = co_await file_.replace(std::move(credentials));
    if (!written) log_error("[join] no se pudo escribir {}", join_file_path());
}

}  // namespace orva
