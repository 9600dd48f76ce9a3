/*
 * Decides from the caller's owner key whether it may use a provider.
 */
#include "core/provider_sharing.h"

#include "core/free_model.h"
#include "core/owner_key.h"

namespace orva {

Result<> check_provider_shared(const std::optional<std::string>& owner_key, std::string_view provider,
                               bool providers_shared) {
    // Sessions without a key, and those of the owner, a user or another body, are not visitors and
    // may use any provider.
    const bool is_visitor = is_guest_key(owner_key) || is_device_key(owner_key);
    if (!is_visitor || providers_shared || provider == free_provider) return {};
    return fail("el dispositivo invitado no puede usar el provider '{}' — el dueño no comparte proveedores",
                provider);
}

}  // namespace orva
