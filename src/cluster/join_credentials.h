#pragma once

// What a body without a master key keeps of having joined its owner's body. Belongs to the event loop.

#include <optional>
#include <string>

#include "core/shared_file.h"

namespace orva {

struct JoinCredentials {
    std::string node_token;
    std::string owner_hash;
    std::string master_url;
    std::string device_name;
};

constexpr auto fields_of(Tag<JoinCredentials>) {
    using J = JoinCredentials;
    return fields("JoinCredentials", required("node_token", &J::node_token),
                  required("owner_hash", &J::owner_hash), required("master_url", &J::master_url),
                  required("device_name", &J::device_name));
}

/// Nothing when `join.json` is missing, unreadable or incomplete.
Task<std::optional<JoinCredentials>> load_join_credentials();

/// The writer of `join.json`, which only this user may read.
class JoinFile {
public:
    JoinFile();

    /// A failure is only logged.
    Task<> save(JoinCredentials credentials);

private:
    SharedFile<JoinCredentials> file_;
};

}  // namespace orva
