#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area owner_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "auth", .operations = {
        {Post, "/api/v1/auth/setup", "setup_auth",
         {json(200, "Setup authentication token"),
          json(400, "Tipo de clave desconocido, o contraseña de menos de 12 bytes"),
          json(409, "Ya existe master key — el nacimiento es definitivo"),
          not_a_record()},
         component("AuthSetupRequest")},
        {Post, "/api/v1/auth/disable", "disable_auth", {json(200, "Disable authentication")}},
        {Get, "/api/v1/auth/status", "auth_status",
         {json(200, "Estado de auth del daemon")},
         no_body,
         "7. GET /api/v1/auth/status — SIN auth (lo usa la UI de emparejamiento).\n"
         "Indica si el daemon tiene la master key REAL del dueño: si no, la UI\n"
         "muestra el wizard de identidad.",
         "FIX 2026-08-08: `has_master_key` se reporta leyendo el KeyStore del disco\n"
         "(`~/.orva/keys/master_key.json`), NO el `auth_token`, que se genera solo al\n"
         "arrancar (`load_or_create_token`, un UUID v4) y por tanto existe siempre:\n"
         "`needs_setup` era siempre false y el wizard de identidad nunca aparecía en\n"
         "kiosk, PC ni APK. El token de la API (el Bearer) y la identidad (la master\n"
         "key) son dos cosas distintas."},
        {Post, "/api/v1/auth/logout", "logout",
         {json(200, "Sesión cerrada, ORVA sin dueño")},
         no_body,
         "8. POST /api/v1/auth/logout — CON auth de dueño (0.1.5-logout).",
         "Cierra la sesión del DUEÑO: es un logout de ACCESO, no de formateo — las\n"
         "sesiones y la memoria quedan en disco. Acciones:\n"
         "  1. Borra la master key del disco (`~/.orva/keys/master_key.json`). El\n"
         "     respaldo es decisión de la UI, que lo ofrece ANTES de llamar.\n"
         "  2. Invalida TODOS los tokens derivados: limpia devices.json (device\n"
         "     tokens, huérfanos sin la key vieja) y las solicitudes de pairing.\n"
         "  3. Limpia el estado en memoria (auth_token, node_token, owner_hash):\n"
         "     el middleware entra en modo nacimiento al instante (sin reiniciar).\n"
         "\n"
         "El siguiente GET /auth/status reporta `needs_setup: true` (KeyStore::load\n"
         "lee el disco en cada request) y el AuthWizard reaparece en la UI."},
        {Get, "/api/v1/auth/key/export", "export_key",
         {json(200, "Master key para respaldo"), json(404, "No hay master key")},
         no_body,
         "9. GET /api/v1/auth/key/export — CON auth de dueño (0.1.5-logout).",
         "Devuelve la master key (base64) para RESPALDAR antes de cerrar sesión\n"
         "([📋 Copiar key] / [💾 Descargar archivo] en el diálogo de logout).\n"
         "Solo el dueño puede leer su propia llave (el middleware exige Bearer)."},
    }};
    // clang-format on
}

}  // namespace orva::openapi
