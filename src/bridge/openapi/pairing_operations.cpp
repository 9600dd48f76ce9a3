#include "bridge/openapi/operation.h"

namespace orva::openapi {

Area pairing_operations() {
    using enum Method;
    // clang-format off
    return {.tag = "auth", .operations = {
        {Post, "/api/v1/auth/pair/request", "pair_request",
         {json(200, "Pairing code generado"), json(400, "device_name o device_type demasiado largo"),
          json(403, "Página de otro sitio sin el token del dueño"),
          not_a_record(),
          json(429, "Demasiadas solicitudes pendientes, en total o desde esta dirección")},
         component("PairRequest"),
         "1. POST /api/v1/auth/pair/request — SIN auth (primer contacto del dispositivo).\n"
         "Crea un pairing request con código de 6 chars (TTL 5 min) y lo responde.\n"
         "Cada request recibe su propio código; uno repetido (mismo nombre, misma\n"
         "dirección) reemplaza al que aún espera."},
        {Get, "/api/v1/auth/pair/pending", "pair_pending",
         {json(200, "Lista de requests pendientes"), json(403, "Identidad sin privilegio (device/nodo)")},
         no_body,
         "2. GET /api/v1/auth/pair/pending — CON auth (Bearer user|owner).\n"
         "Lista los pairing requests pendientes FILTRADOS POR IDENTIDAD (2026-08-08):\n"
         "  - DUEÑO: ve TODOS los requests.\n"
         "  - Usuario local (o su dispositivo): ve SOLO los que él puede aprobar —\n"
         "    los requests genéricos de dispositivo (user_fp=None, al aprobarlos se\n"
         "    ligan a SU fingerprint) y los de LOGIN de SU perfil (user_fp=él).\n"
         "    NO ve los de login de otros usuarios.\n"
         "La UI del PC/kiosk los muestra."},
        {Post, "/api/v1/auth/pair/approve", "pair_approve",
         {json(200, "Device token generado"),
          json(403, "El perfil no puede aprobar este request"),
          json(404, "Código inexistente o expirado"),
          not_a_record()},
         component("PairCodeRequest"),
         "3. POST /api/v1/auth/pair/approve — CON auth (Bearer user|owner).\n"
         "2026-08-08 (decisión CEO): quien aprueba un dispositivo es el USUARIO\n"
         "dueño del perfil (autenticado con SU token) o el DUEÑO del cuerpo. El\n"
         "device_token queda LIGADO al fingerprint del aprobante (devices.json\n"
         "`user_fp`): el dispositivo autentica como ese usuario.\n"
         "Los requests de LOGIN (user_fp=Some) solo los aprueba su perfil o el\n"
         "dueño. Valida el código (existente + no expirado), genera un device token\n"
         "revocable y lo persiste (solo el hash). Responde el token EN CLARO una\n"
         "única vez — el dispositivo debe guardarlo."},
        {Post, "/api/v1/auth/pair/reject", "pair_reject",
         {json(200, "Request eliminado"), json(403, "No es tu solicitud"),
          json(404, "Código inexistente o expirado"),
          not_a_record()},
         component("PairCodeRequest"),
         "4. POST /api/v1/auth/pair/reject — CON auth (Bearer user|owner).\n"
         "Elimina el pairing request sin generar token. Un request de LOGIN de otro\n"
         "perfil no se puede rechazar (403, sin revelar su existencia)."},
        {Get, "/api/v1/auth/pair/status/{code}", "pair_status",
         {json(200, "Estado: pending | aprobado con device_token (consumo único)"),
          json(403, "Página de otro sitio sin el token del dueño"),
          json(404, "Código inexistente, expirado, ya consumido o pedido desde otra dirección")},
         no_body,
         "3b. GET /api/v1/auth/pair/status/{code} — SIN auth (el código ES la\n"
         "credencial efímera del APK). Polling del dispositivo: mientras el request\n"
         "está pendiente devuelve `{approved:false}`; tras el approve del dueño\n"
         "devuelve `{approved:true, device_token}` y ELIMINA el request (consumo de\n"
         "un solo uso — el token viaja una única vez por este canal). Un request de\n"
         "dispositivo solo responde a la dirección que lo pidió (este equipo cuenta\n"
         "como una); para cualquier otra no existe. Si el código\n"
         "no existe o expiró devuelve 404 (decisión documentada: consistente con\n"
         "pair/approve; el APK trata 404 como \"sigue intentando\")."},
        {Get, "/api/v1/auth/devices", "list_devices",
         {json(200, "Lista de dispositivos"), json(403, "Identidad sin privilegio (device/nodo)")},
         no_body,
         "5. GET /api/v1/auth/devices — CON auth (Bearer user|owner).\n"
         "2026-08-08: cada usuario ve SOLO SUS dispositivos (los que aprobó, ligados\n"
         "a su fingerprint); el DUEÑO ve todos."},
        {Delete, "/api/v1/auth/devices/{id}", "revoke_device",
         {json(200, "Dispositivo revocado"),
          json(403, "No es tu dispositivo"),
          json(404, "Dispositivo no encontrado")},
         no_body,
         "6. DELETE /api/v1/auth/devices/{id} — CON auth (Bearer user|owner).\n"
         "Revoca un dispositivo: elimina su hash → el Bearer deja de validar\n"
         "INMEDIATAMENTE en el middleware. Cada usuario revoca SOLO SUS dispositivos;\n"
         "el DUEÑO revoca todos."},
    }};
    // clang-format on
}

}  // namespace orva::openapi
