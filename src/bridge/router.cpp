/*
 * Assembles the bridge's router from the API routes, the documentation and the static web UI. The
 * UI folder is looked up once, while the router is built, so a folder that appears later is not
 * picked up by that router.
 */
#include "bridge/router.h"

#include <optional>
#include <vector>

#include "bridge/auth_middleware.h"
#include "bridge/openapi/documentation_routes.h"
#include "bridge/routes.h"
#include "net/cors.h"
#include "net/static_files.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"

namespace orva {
namespace {

// Order is preference. For `/opt/orva/bin` this gives `/opt/orva/ui`, `/opt/orva/panel-orva/dist`,
// then `panel-orva/dist` under the current folder. A location that cannot be determined is
// skipped.
std::vector<Path> usual_ui_folders() {
    const Path built_panel = Path("panel-orva") / "dist";
    std::vector<Path> folders;
    if (const auto executable = executable_path()) {
        folders = {executable->parent_path() / "ui", executable->parent_path() / built_panel};
    }
    if (const auto current = current_folder()) folders.push_back(*current / built_panel);
    return folders;
}

std::optional<Path> find_ui_folder() {
    if (auto chosen = get_env_path("ORVA_UI_DIR")) {
        if (is_folder(*chosen)) return chosen;
        log_error("[bridge] ORVA_UI_DIR={} no es un directorio — UI estática desactivada", *chosen);
    }
    for (const Path& folder : usual_ui_folders()) {
        if (is_folder(folder)) return folder;
    }
    return std::nullopt;
}

void mount_ui(Router& router) {
    if (const auto folder = find_ui_folder()) {
        log_error("[bridge] UI servida en /ui desde: {}", *folder);
        mount_static_files(router, "/ui", *folder);
    } else {
        // A missing UI is only logged; the API and the documentation stay mounted.
        log_error("[bridge] ⚠ UI no encontrada: /ui estará desactivado (busqué ORVA_UI_DIR, junto al exe, "
                  "./panel-orva/dist). El APK/kiosk no podrán cargar la web. Copia panel-orva/dist junto al "
                  "binario o setea ORVA_UI_DIR.");
    }
}

}  // namespace

Router build_router(BridgeState& state) {
    // Holds `state` by reference, so `state` must outlive the router. The origin step stands
    // before authentication in the chain.
    const MiddlewareChain gate{allow_any_origin, std::bind_front(auth_middleware, std::ref(state))};
    Router router;
    router.add(api_routes(), state, gate);
    router.set_fallback_middleware(gate);
    mount_documentation(router);
    mount_ui(router);
    return router;
}

}  // namespace orva
