#include "identity/user_registry.h"

#include <algorithm>

#include "core/folders.h"
#include "core/shared_file.h"

namespace orva {
namespace {

constexpr std::size_t auth_token_length = 64;

std::optional<std::string> holder_of(const UserRegistry& registry, std::string_view token) {
    for (const LocalUser& user : registry.users) {
        const auto key = decode_key_b64_32(user.key_b64.text);
        if (key && constant_time_equal(derive_auth_token(*key), token)) return user.fingerprint;
    }
    return std::nullopt;
}

}  // namespace

LocalUser* UserRegistry::find_user(std::string_view fingerprint) {
    const auto found = std::ranges::find(users, fingerprint, &LocalUser::fingerprint);
    return found == users.end() ? nullptr : &*found;
}

bool UserRegistry::was_owners(std::string_view fingerprint) const {
    return std::ranges::find(former_owners, fingerprint) != former_owners.end();
}

Task<UserRegistry> user_registry_or_empty() {
    return blocking([] { return user_registry_or_empty_now(); });
}

UserRegistry user_registry_or_empty_now() {
    auto registry = read_shared_file_now<UserRegistry>(users_path());
    return registry && *registry ? **std::move(registry) : UserRegistry{};
}

Task<std::optional<std::string>> find_user_by_auth_token(std::string token) {
    if (token.size() != auth_token_length) co_return std::nullopt;
    UserRegistry registry = co_await user_registry_or_empty();
    co_return co_await blocking(
        [registry = std::move(registry), token = std::move(token)] { return holder_of(registry, token); });
}

}  // namespace orva
