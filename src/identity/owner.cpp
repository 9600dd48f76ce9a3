#include "identity/owner.h"

#include "core/folders.h"
#include "identity/given_text.h"
#include "identity/user_registry.h"
#include "identity/users.h"
#include "support/log.h"

namespace orva {
namespace {

using Kind = IdentityError::Kind;

constexpr std::size_t min_passphrase_bytes = 12;

IdentityError already_set_up() {
    return {Kind::Conflict, "ALREADY_SETUP",
            "Esta ORVA ya tiene dueño. El nacimiento es definitivo — para unirse a otra, resetea la "
            "instalación."};
}

IdentityError key_not_created(std::string cause) {
    log_error("[auth/setup] no se pudo crear la master key: {}", cause);
    return IdentityError::internal("KEY_CREATE_FAILED", std::move(cause));
}

IdentityError no_owner() {
    return {Kind::Conflict, "NO_OWNER", "este cuerpo no tiene dueño"};
}

IdentityError not_written(const SharedFileError& error) {
    return IdentityError::internal("OWNER_WRITE", error.text());
}

/// The master key's file: nothing where there is none, or where it is damaged or cannot be read, which names
/// no owner, as everywhere else. A set-up sets such a file aside, and a logout removes it.
using KeyFile = IdentityFile<std::optional<KeyStore>>;

/// Its own failures are told by `failure`.
KeyFile key_file(KeyFile::Failure failure) {
    return KeyFile(master_key_path(), {.access = Access::Private, .unreadable_is_damaged = true},
                   std::move(failure));
}

/// As `load_keystore` would have it.
bool loads(const std::optional<KeyStore>& found) {
    return found && found->version == KeyStore::current_version;
}

IdentityResult<> remember_now(const IdentityFile<UserRegistry>& users, std::vector<std::string> shown) {
    auto remember = [&shown](UserRegistry& registry) -> IdentityResult<> {
        remember_owners(registry, shown);
        return {};
    };
    return users.change_now(remember);
}

/// A key file that does not load may still be repaired by hand.
Result<> set_aside(const Path& key_file) {
    const Path aside = Path(key_file).replace_extension("json.bad");
    const auto renamed = rename_replacing(key_file, aside);
    if (!renamed) return fail(SharedFileError{SharedFileError::Step::Write, aside, renamed.error()});
    return {};
}

// The new key's fingerprint is remembered before anybody can be shown it, so that neither a key file that
// no longer loads nor a logout elsewhere can forget it, and with the key that the old file names, whether or
// not it loads: one of a later version, say. A damaged file is set aside as it is replaced.
auto creating(KeyStore store, IdentityFile<UserRegistry> users) {
    return [store = std::move(store),
            users = std::move(users)](std::optional<KeyStore>& found) -> IdentityResult<> {
        if (loads(found)) return fail(already_set_up());
        std::vector<std::string> shown;
        if (found) shown.push_back(key_fingerprint(found->key));
        shown.push_back(key_fingerprint(store.key));
        TRY(remember_now(users, std::move(shown)));
        if (found) {
            if (const auto aside = set_aside(master_key_path()); !aside)
                return fail(key_not_created(aside.error()));
        }
        found = store;
        return {};
    };
}

}  // namespace

Owner::Owner(Credentials& credentials, Pairing& pairing, Users& users)
    : credentials_(credentials), pairing_(pairing), users_(users) {}

Task<IdentityResult<KeyStore>> Owner::set_up(OwnerSetup setup) {
    if (co_await keystore_load_ok()) co_return fail(already_set_up());
    // Else the owner would get a key of another kind than asked, and no copy of it.
    if (!setup.kind) {
        co_return fail(IdentityError{Kind::Invalid, "UNKNOWN_KEY_KIND",
                                     R"(El tipo de clave debe ser "random" o "passphrase".)"});
    }
    if (setup.kind == KeyKind::Passphrase && setup.passphrase.text.size() < min_passphrase_bytes) {
        co_return fail(IdentityError{Kind::Invalid, "PASSPHRASE_TOO_SHORT",
                                     "La contraseña debe tener al menos 12 caracteres."});
    }

    auto store = co_await blocking([setup]() -> Result<KeyStore> {
        if (*setup.kind == KeyKind::Random) return make_random_keystore();
        return make_passphrase_keystore(setup.passphrase.text);
    });
    if (!store) co_return fail(key_not_created(store.error()));
    store->name = trimmed_or_none(setup.name);
    const KeyFile file = key_file([](const SharedFileError& error) { return key_not_created(error.text()); });
    CO_TRY(co_await file.change(creating(*store, users_.file())));
    // The other bodies of the owner know this one from now on, not from its next start.
    credentials_.take_master_key(store->key);
    if (auto token = trimmed_or_none(setup.token)) {
        credentials_.auth_token = std::move(token);
        // What was let in under the token before, or under none, is judged again.
        credentials_.announce_withdrawal();
    }
    co_return *std::move(store);
}

Task<IdentityResult<KeyStore>> Owner::update(OwnerChanges changes) {
    const KeyFile file = key_file(not_written);
    co_return co_await file.change([changes](std::optional<KeyStore>& found) -> IdentityResult<KeyStore> {
        if (!loads(found)) return fail(no_owner());
        if (changes.name) found->name = trimmed_or_none(changes.name);
        if (changes.avatar) found->avatar = trimmed_or_none(changes.avatar);
        return *found;
    });
}

Task<IdentityResult<>> Owner::log_out() {
    const KeyFile file = key_file(not_written);
    CO_TRY(co_await file.change([users = users_.file()](std::optional<KeyStore>& found) -> IdentityResult<> {
        // Remembered when it became the owner's; again here for a key file put in place by hand.
        if (found) TRY(remember_now(users, {key_fingerprint(found->key)}));
        found.reset();
        return {};
    }));

    pairing_.drop_all();
    credentials_.node_token.reset();
    credentials_.owner_hash.reset();
    auto forgotten = co_await credentials_.devices.forget_all();
    credentials_.announce_withdrawal();
    co_return forgotten;
}

Task<> Owner::remember_the_owner() {
    const auto remembered = co_await blocking([users = users_.file()]() -> IdentityResult<> {
        const auto store = load_keystore_now();
        if (!store || !*store) return {};
        return remember_now(users, {key_fingerprint((*store)->key)});
    });
    if (!remembered)
        log_error("[daemon] no se pudo recordar la huella del dueño: {}", remembered.error().message);
}

Task<IdentityResult<OwnerSession>> log_in_owner(std::string fingerprint, Locality locality) {
    const auto store = CO_TRY(or_internal("KEYSTORE_READ", co_await load_keystore()));
    if (!store) {
        co_return fail(IdentityError::not_found(
            "OWNER_NOT_SETUP", "sin master key: el cuerpo está en modo nacimiento (wizard)"));
    }
    const std::string owner = key_fingerprint(store->key);
    if (trim(fingerprint) != owner) {
        co_return fail(IdentityError{Kind::Forbidden, "OWNER_FP_MISMATCH",
                                     "el fingerprint no corresponde a la key del dueño de este cuerpo"});
    }
    if (locality == Locality::Remote && (co_await user_registry_or_empty()).find_user(owner)) {
        co_return fail(local_sign_in_only());
    }
    std::string token =
        locality == Locality::Local ? derive_auth_token(store->key) : derive_remote_sign_in_token(store->key);
    co_return OwnerSession{*store, std::move(token)};
}

IdentityError local_sign_in_only() {
    return IdentityError::forbidden("solo con el token del dueño; empareja el dispositivo");
}

}  // namespace orva
