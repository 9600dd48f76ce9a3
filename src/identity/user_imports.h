#pragma once

// A person who holds a user key from another body presents it here, and the owner decides. The same key is
// the same user everywhere. Belongs to the event loop.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "identity/users.h"

namespace orva {

struct PendingImport {
    std::string fingerprint;
    std::string nickname;
    SecretText key_b64;
    std::uint64_t created_at = 0;  ///< Unix milliseconds.
};

constexpr auto fields_of(Tag<PendingImport>) {
    return fields("PendingImport", required("fingerprint", &PendingImport::fingerprint),
                  required("nickname", &PendingImport::nickname),
                  required("key_b64", &PendingImport::key_b64),
                  required("created_at", &PendingImport::created_at));
}

enum class ImportStatus { Unknown, Pending, Active };

constexpr auto names_of(Tag<ImportStatus>) {
    using enum ImportStatus;
    return enum_names<ImportStatus>({{Unknown, "unknown"}, {Pending, "pending"}, {Active, "active"}});
}

struct ImportState {
    ImportStatus status = ImportStatus::Unknown;
    std::optional<LocalUser> user = {};  ///< Of an active key.
};

struct ImportReceipt {
    std::string fingerprint;
    ImportState state;
    bool newly_filed = false;
};

class UserImports {
public:
    explicit UserImports(Users& users);

    /// Files the key, unless it is pending or a user's already. Anybody may, so the nickname is bounded, and
    /// so are the keys that wait: in all, and per address, all of loopback being one. A key that the owner
    /// files is never refused for lack of room, however many strangers wait.
    Task<IdentityResult<ImportReceipt>> submit(std::string nickname, SecretText key_b64, std::string address,
                                               Locality locality);

    /// In order of arrival. A damaged file holds none.
    Task<std::vector<PendingImport>> pending() const;

    Task<ImportState> state_of(std::string fingerprint) const;

    Task<IdentityResult<LocalUser>> approve(std::string fingerprint);
    Task<IdentityResult<>> reject(std::string fingerprint);

private:
    Users& users_;
    IdentityFile<std::vector<PendingImport>> file_;
    /// The address that each key filed here since the start came from. The file does not say.
    std::map<std::string, std::string> filed_from_;
    /// Held by a submission from the moment it counts the keys of its address to when it is filed.
    AsyncMutex submitting_;
};

}  // namespace orva
