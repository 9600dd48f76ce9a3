#include "bridge/openapi/documentation_routes.h"

#include <span>

#include "bridge/openapi/document.h"
#include "net/static_files.h"

#pragma clang diagnostic ignored "-Wc23-extensions"  // #embed

namespace orva {
namespace {

// The build says where the files of the viewer are (cmake/DocumentationViewer.cmake).
constexpr unsigned char page[] = {
#embed "page.html"
};
constexpr unsigned char viewer_script[] = {
#embed ORVA_VIEWER_SCRIPT
};
constexpr unsigned char viewer_style[] = {
#embed ORVA_VIEWER_STYLE
};

struct PageFile {
    std::string_view name;
    std::span<const unsigned char> bytes;

    std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

constexpr PageFile page_files[] = {
    {"index.html", page},
    {"swagger-ui-bundle.js", viewer_script},
    {"swagger-ui.css", viewer_style},
};

/// Written once, and lives as long as the program: every reply sends it as it is, and holds no copy of it.
struct Documentation {
    std::string document = build_openapi_document();
};

Response file_named(std::string_view name) {
    const auto* file = std::ranges::find(page_files, name, &PageFile::name);
    if (file == std::end(page_files)) return empty_response(404);
    Response response = static_bytes_response(std::string(content_type_for(name)), file->text());
    // The owner pastes the token into the page.
    if (name == "index.html") refuse_framing_by_other_sites(response);
    return response;
}

Response get_openapi_json(const Documentation& documentation) {
    return static_bytes_response("application/json", documentation.document);
}

Response redirect_to_page() {
    return {.status = 303, .headers = {{"location", "/api-doc/"}}};
}

Response get_page() {
    return file_named("index.html");
}

Response get_page_file(PathParam name) {
    return file_named(*name);
}

const RouteFor<const Documentation> routes[] = {
    {Method::Get, "/api-doc/openapi.json", get_openapi_json},
    {Method::Get, "/api-doc", redirect_to_page},
    {Method::Get, "/api-doc/", get_page},
    {Method::Get, "/api-doc/{*name}", get_page_file},
};

}  // namespace

void mount_documentation(Router& router) {
    static const Documentation documentation;
    router.add(routes, documentation);
}

}  // namespace orva
