#include "identity/users.h"

#include "core/folders.h"
#include "identity/given_text.h"
#include "support/encoding.h"
#include "support/random.h"

namespace orva {
namespace {

IdentityError unknown_user(std::string message = "usuario no registrado") {
    return IdentityError::not_found("USERS_NOT_FOUND", std::move(message));
}

LocalUser new_user(const SecretKey& key) {
    return {.fingerprint = key_fingerprint(key),
            .key_b64 = {base64_encode(key.bytes)},
            .created_at = unix_seconds()};
}

Task<bool> is_owners_fingerprint(std::string fingerprint) {
    const auto store = co_await keystore_load_ok();
    co_return store.has_value() && key_fingerprint(store->key) == fingerprint;
}

IdentityResult<std::string> own_token(const LocalUser& user) {
    const auto key = decode_key_b64_32(user.key_b64.text);
    if (!key) return fail(IdentityError::internal("USERS_CORRUPT", "key local corrupta"));
    return derive_auth_token(*key);
}

}  // namespace

Users::Users(Credentials& credentials, Pairing& pairing, const BodySettings& settings)
    : credentials_(credentials),
      pairing_(pairing),
      settings_(settings),
      file_(users_path(), {.access = Access::Private, .damaged = DamagedFile::Refused},
            identity_failure("USERS_READ", "USERS_WRITE")) {}

Task<IdentityResult<UserRegistry>> Users::load() const {
    co_return (co_await file_.read()).map([](std::optional<UserRegistry> registry) {
        return std::move(registry).value_or(UserRegistry{});
    });
}

Task<IdentityResult<LocalUser>> Users::register_user(std::string nickname,
                                                     std::optional<std::string> avatar) {
    LocalUser user = new_user({random_key()});
    user.nickname = CO_TRY(required_text("nickname", nickname));
    user.avatar = trimmed_or_none(avatar);
    co_return co_await file_.change([user](UserRegistry& registry) -> IdentityResult<LocalUser> {
        if (registry.find_user(user.fingerprint)) {
            return fail(IdentityError{IdentityError::Kind::Conflict, "USERS_DUP",
                                      fmt::format("el usuario {} ya está registrado", user.fingerprint)});
        }
        registry.users.push_back(user);
        return user;
    });
}

Task<IdentityResult<>> Users::remove(std::string fingerprint) {
    const auto turn = co_await membership_.lock();
    CO_TRY(co_await file_.change([fingerprint](UserRegistry& registry) -> IdentityResult<> {
        const auto is_named = [&](const LocalUser& user) { return user.fingerprint == fingerprint; };
        if (std::erase_if(registry.users, is_named) == 0) return fail(unknown_user());
        return {};
    }));

    pairing_.drop_logins_of(fingerprint);
    auto revoked = co_await credentials_.devices.revoke_all_of(fingerprint);
    credentials_.announce_withdrawal();
    co_return revoked;
}

Task<IdentityResult<LocalUser>> Users::set_avatar(std::string fingerprint,
                                                  std::optional<std::string> avatar) {
    co_return co_await file_.change(
        [fingerprint, avatar = trimmed_or_none(avatar)](UserRegistry& registry) -> IdentityResult<LocalUser> {
            LocalUser* user = registry.find_user(fingerprint);
            if (!user) return fail(unknown_user("usuario no registrado: " + fingerprint));
            user->avatar = avatar;
            return *user;
        });
}

Task<IdentityResult<Activation>> Users::activate(std::string fingerprint, std::string address,
                                                 Locality locality) {
    fingerprint = CO_TRY(required_text("fingerprint", fingerprint));
    UserRegistry registry = CO_TRY(co_await load());
    const LocalUser* user = registry.find_user(fingerprint);
    if (!user) co_return fail(unknown_user());
    if (locality == Locality::Remote && co_await is_owners_fingerprint(fingerprint)) {
        co_return fail(local_sign_in_only());
    }

    const bool shown_as_owner = locality == Locality::Remote && registry.was_owners(fingerprint);
    std::optional<PairingGrant> grant;
    if (shown_as_owner || co_await settings_.read_login_mode() == LoginMode::AlwaysAsk) {
        grant = pairing_.collect_login(fingerprint, address);
        if (!grant) {
            co_return AwaitingApproval{
                pairing_.request_login(fingerprint, user->nickname, std::move(address)), shown_as_owner};
        }
    }

    const LocalUser before = CO_TRY(co_await file_.change(
        [fingerprint, now = unix_seconds()](UserRegistry& filed) -> IdentityResult<LocalUser> {
            LocalUser* signing_in = filed.find_user(fingerprint);
            if (!signing_in) return fail(unknown_user());
            const LocalUser before = *signing_in;
            signing_in->last_seen = now;
            return before;
        }));
    const std::string token = grant ? grant->device_token : CO_TRY(own_token(before));
    co_return SignedIn{before, token};
}

Task<IdentityResult<Approval>> Users::approve_device(std::string code, std::optional<std::string> name,
                                                     Profile approver, std::string approver_token) {
    // The request's body may come as late as the caller likes after the token was let in.
    if (approver && credentials_.recognise(approver_token).token == TokenClass::Revoked) {
        co_return fail(IdentityError::forbidden(std::string(may_not_approve)));
    }
    // Held until the device is recorded, so that a deletion either comes first or finds it to revoke.
    const auto turn = co_await membership_.lock();
    if (approver && !(co_await user_registry_or_empty()).find_user(*approver)) {
        co_return fail(IdentityError::forbidden(std::string(may_not_approve)));
    }
    co_return co_await pairing_.approve(std::move(code), std::move(name), std::move(approver));
}

LocalUser admit_user(UserRegistry& registry, const SecretKey& key, std::string_view nickname) {
    LocalUser* user = registry.find_user(key_fingerprint(key));
    if (!user) user = &registry.users.emplace_back(new_user(key));
    user->nickname = trim(nickname);
    return *user;
}

void remember_owners(UserRegistry& registry, const std::vector<std::string>& fingerprints) {
    for (const std::string& fingerprint : fingerprints) {
        if (!registry.was_owners(fingerprint)) registry.former_owners.push_back(fingerprint);
    }
}

}  // namespace orva
