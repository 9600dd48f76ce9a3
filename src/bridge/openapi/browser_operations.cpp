#include "bridge/openapi/operation.h"
#include "browser/mission.h"

namespace orva::openapi {

Area browser_operations() {
    using enum Method;
    Schema steps = array_of(component("BrowserCommand"));
    steps.min_items = 1;
    steps.max_items = static_cast<int>(MAX_MISSION_STEPS);
    const Schema mission = object({"steps"}, {{"steps", steps}});
    // clang-format off
    return {.tag = "browser", .operations = {
        {Post, "/api/v1/browser/command", "browser_command",
         {json(200, "Comando ejecutado"),
          {400, "Comando inválido"},
          {500, "BROWSER_ERROR: falta un miembro que la acción necesita, o el navegador no pudo ejecutarlo"},
          {503, "Browser Service no disponible"}},
         component("BrowserCommand"),
         "Ejecuta un comando de navegación sobre el Chromium real del daemon.",
         "Body: `{\"action\":\"navigate\",\"url\":\"https://...\"}`. El daemon reenvía el\n"
         "comando a su `BrowserSession` y devuelve `{\"ok\":true,\"result\":\"...\"}`\n"
         "(texto del DOM, confirmación o screenshot base64)."},
        {Post, "/api/v1/browser/mission", "browser_mission",
         {json(200, "Misión ejecutada (completa o detenida por error)"),
          {400, "Misión inválida: más de 15 pasos, acción desconocida o campos faltantes"},
          {503, "Browser Service no disponible"}},
         mission,
         "Ejecuta una MISIÓN de navegación: una secuencia de pasos sobre el MISMO\n"
         "Chromium con una única aprobación.",
         "Body: `{\"steps\":[{\"action\":\"navigate\",\"url\":\"https://example.com\"},{\"action\":\"dom\"},...]}`\n"
         "Máximo [`browser::MAX_MISSION_STEPS`] pasos. Si un paso falla, la\n"
         "misión se detiene y se devuelven los resultados parciales."},
    }};
    // clang-format on
}

}  // namespace orva::openapi
