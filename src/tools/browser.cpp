#include "tools/browser.h"

#include <functional>

#include "core/tool_schema.h"

namespace orva {
namespace {

Result<BrowserCommand> read_command(const Json& arguments) {
    const auto name = string_member(arguments, "action");
    if (!name) return fail("argumento requerido: action");
    const auto action = parse_enum<BrowserAction>(*name);
    if (!action) return fail("acción browser desconocida: {}", *name);

    BrowserCommand command{.action = *action,
                           .url = string_member(arguments, "url"),
                           .selector = string_member(arguments, "selector"),
                           .text = string_member(arguments, "text"),
                           .dx = number_member(arguments, "dx"),
                           .dy = number_member(arguments, "dy")};
    TRY(to_client_message(command));  // An incomplete call must not launch the browser.
    return command;
}

Task<ToolOutput> drive_browser(BrowserService& browser, Json arguments, ToolContext) {
    BrowserCommand command = CO_TRY(read_command(arguments));
    auto output = co_await browser.execute(std::move(command));
    if (!output) co_return fail("error del Browser Service: {}", output.error());
    co_return output;
}

}  // namespace

std::unique_ptr<Tool> make_browser_tool(BrowserService& browser) {
    return make_async_tool(
        {"browser",
         "Opera el Chromium real (con UI visible) del Browser Service: navegar, volver, recargar, hacer "
         "click, escribir texto, hacer scroll, capturar pantalla y leer el DOM. Las acciones que cambian el "
         "estado (navigate, click, type) requieren aprobación del usuario.",
         ToolSchema()
             .required("action", "string", "Acción a ejecutar")
             .with("enum", names_of(Tag<BrowserAction>{}).texts)
             .optional("url", "string", "URL destino (requerida para navigate)")
             .optional("selector", "string", "Selector CSS (para click y type)")
             .optional("text", "string", "Texto a escribir (para type)")
             .optional("dx", "number", "Desplazamiento horizontal en px (para scroll)")
             .optional("dy", "number", "Desplazamiento vertical en px (para scroll)")
             .build()},
        std::bind_front(drive_browser, std::ref(browser)));
}

}  // namespace orva
