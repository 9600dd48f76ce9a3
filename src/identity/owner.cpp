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

/// The key that the file names, whether or not the file loads: one of a later version, say.
std::optional<std::string> fingerprint_on_file(const Path& key_file) {
    const auto read = read_shared_file_now<KeyStore>(key_file);
    if (!read || !*read) return std::nullopt;
    return key_fingerprint((*read)->key);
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
    if (!path_exists(key_file)) return {};
    const Path aside = Path(key_file).replace_extension("json.bad");
    const auto renamed = rename_replacing(key_file, aside);
    if (!renamed) return fail(SharedFileError{SharedFileError::Step::Write, aside, renamed.error()});
    return {};
}

// The new key's fingerprint is remembered before anybody can be shown it, so that neither a key file that
// no longer loads nor a logout elsewhere can forget it, and with the key that the old file names.
IdentityResult<> create_now(const KeyStore& store, const IdentityFile<UserRegistry>& users) {
    const Path path = master_key_path();
    const auto lock = lock_shared_file(path);
    if (!lock) return fail(key_not_created(lock.error().text()));
    if (const auto loaded = load_keystore_now(); loaded && *loaded) return fail(already_set_up());

    std::vector<std::string> shown;
    if (auto old = fingerprint_on_file(path)) shown.push_back(*std::move(old));
    shown.push_back(key_fingerprint(store.key));
    TRY(remember_now(users, std::move(shown)));
    if (const auto aside = set_aside(path); !aside) return fail(key_not_created(aside.error()));
    if (const auto written =
            replace_shared_file_now(path, StoredText(to_pretty_text(store)).text(), Access::Private);
        !written) {
        return fail(key_not_created(written.error().text()));
    }
    return {};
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
    CO_TRY(co_await blocking([store = *store, users = users_.file()] { return create_now(store, users); }));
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
    co_return co_await blocking([changes]() -> IdentityResult<KeyStore> {
        const Path path = master_key_path();
        const auto lock = lock_shared_file(path);
        if (!lock) return fail(IdentityError::internal("OWNER_WRITE", lock.error().text()));
        auto store = load_keystore_now().value_or(std::nullopt);
        if (!store) return fail(IdentityError{Kind::Conflict, "NO_OWNER", "este cuerpo no tiene dueño"});

        if (changes.name) store->name = trimmed_or_none(changes.name);
        if (changes.avatar) store->avatar = trimmed_or_none(changes.avatar);
        TRY(or_internal(
            "OWNER_WRITE",
            replace_shared_file_now(path, StoredText(to_pretty_text(*store)).text(), Access::Private)));
        return *std::move(store);
    });
}

Task<IdentityResult<>> Owner::log_out() {
    CO_TRY(co_await blocking([users = users_.file()]() -> IdentityResult<> {
        const Path path = master_key_path();
        const auto lock = lock_shared_file(path);
        if (!lock) return fail(IdentityError::internal("OWNER_WRITE", lock.error().text()));
        // Remembered when it became the owner's; again here for a key file put in place by hand.
        if (auto shown = fingerprint_on_file(path)) TRY(remember_now(users, {*std::move(shown)}));
        const auto removed = remove_file(path);
        if (!removed && !removed.error().nothing_at_path()) return or_internal("OWNER_WRITE", removed);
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
