/*
 * Describes the owner's login and the import of a new user's key. An import is posted first, then
 * appears in the pending list, and is approved or rejected by its fingerprint, while the device
 * polls the status route with that same fingerprint. The descriptions are text for the document's
 * readers; the rules they state are not enforced here.
 */
#include "bridge/openapi/operation.h"

namespace orva::openapi {

// The fields are positional, so an operation without a body that has a description must pass
// `no_body` to keep the text out of the body's place. Adjacent literals join into one string: each
// line needs its own `\n`, and a comma between two of them would start the next field.
Area user_operations() {
    using enum Method;
    // Approval and rejection share this body, so a change here alters both. A body without the
    // fingerprint does not fit, nor does one where it is `""` or only white space.
    const Schema pending_import = object({"fingerprint"}, {{"fingerprint", not_blank(text())}});
    // The 400 that goes with `pending_import`, listed by the same two operations.
    const Reply no_fingerprint{400, "Falta el fingerprint"};
    // clang-format off
    return {.tag = "auth", .operations = {
        {Post, "/api/v1/auth/users/owner-login", "owner_login",
         {json(200, "Sesión de dueño (token Bearer)"),
          {403, "Fingerprint no coincide con la master key, la key del dueño es un usuario y falta el "
                "token del dueño, o página de otro sitio"},
          {404, "Sin master key (wizard)"},
          not_a_record()},
         component("OwnerLoginRequest")},
        {Post, "/api/v1/auth/users/import", "user_import",
         {json(200, "Estado del import (pending|active)"), {400, "key_b64 o nickname inválidos"},
          json(403, "Página de otro sitio sin el token del dueño"),
          not_a_record(),
          json(429, "Demasiados imports pendientes, en total o desde esta dirección (nunca con el token del dueño)")},
         component("ImportRequest"),
         "POST /api/v1/auth/users/import — el usuario NUEVO presenta su key\n"
         "(pre-auth, primer contacto). Idempotente:\n"
         "  - ya registrado → { status: \"active\", user }\n"
         "  - ya pendiente  → { status: \"pending\", fingerprint } (mismo request)\n"
         "  - nuevo         → crea el pending → { status: \"pending\", fingerprint }"},
        {Get, "/api/v1/auth/users/import/pending", "import_pending",
         {json(200, "Lista de imports pendientes")},
         no_body,
         "GET /api/v1/auth/users/import/pending — SOLO dueño. Lista las solicitudes\n"
         "de importación esperando aprobación (sin key_b64, nunca viaja)."},
        {Post, "/api/v1/auth/users/import/approve", "import_approve",
         {json(200, "Usuario activado"), no_fingerprint, {404, "No hay import pendiente para ese fingerprint"}},
         pending_import,
         "POST /api/v1/auth/users/import/approve — SOLO dueño. Aprueba la key:\n"
         "import_user() en users.json (la key pasa a ser un perfil ACTIVO del\n"
         "cuerpo) y elimina el pending. Body: { \"fingerprint\": \"...\" }."},
        {Post, "/api/v1/auth/users/import/reject", "import_reject",
         {json(200, "Import rechazado"), no_fingerprint, {404, "No hay import pendiente para ese fingerprint"}},
         pending_import,
         "POST /api/v1/auth/users/import/reject — SOLO dueño. Rechaza la key:\n"
         "elimina el pending (el usuario puede re-intentar si el dueño reconsidera).\n"
         "Body: { \"fingerprint\": \"...\" }."},
        {Get, "/api/v1/auth/users/import/status/{fingerprint}", "import_status",
         {json(200, "Estado del import")},
         no_body,
         "GET /api/v1/auth/users/import/status/{fingerprint} — pre-auth (polling\n"
         "del dispositivo, como pair/status/{code}). El fingerprint es la\n"
         "credencial (64 hex no adivinable).\n"
         "  → { status: \"pending\" | \"active\" | \"unknown\" }"},
    }};
    // clang-format on
}

}  // namespace orva::openapi
