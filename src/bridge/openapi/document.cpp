#include "bridge/openapi/document.h"

#include <map>

#include "bridge/access_rules.h"
#include "bridge/openapi/operation.h"
#include "support/text.h"
#include "support/version.h"

namespace orva {
namespace {

using namespace openapi;

constexpr std::array all_areas{
    admin_operations,    browser_operations, file_operations,     memory_operations,
    owner_operations,    pairing_operations, pipeline_operations, proposal_operations,
    provider_operations, session_operations, system_operations,   tool_operations,
    user_operations,     vcs_operations,     voice_operations,    workspace_operations};

constexpr std::pair<std::string_view, std::string_view> described_tags[] = {
    {"sessions", "Session management"},
    {"proposals", "Proposals CRUD"},
    {"files", "File operations"},
    {"system", "Health and system endpoints"},
    {"workspace", "Workspace management"},
    {"admin", "Admin and agent management"},
    {"tools", "Utility and tool endpoints"},
    {"auth", "Authentication management"},
    {"providers", "Provider and model management"},
    {"pipelines", "Pipeline CRUD and execution"},
    {"vcs", "Version control system"},
};

constexpr std::string_view security_scheme = "bearer";

constexpr Method method_order[] = {Method::Get, Method::Put, Method::Post, Method::Delete, Method::Patch};

/// Writes the members in the order that readers of such documents expect, which free JSON would not keep.
class DocumentWriter {
public:
    std::string write(const std::vector<Area>& areas) && {
        out_.begin_object();
        member("openapi", "3.1.0");
        object("info", [&] { write_info(); });
        object("paths", [&] { write_paths(areas); });
        object("components", [&] {
            record("schemas", components());
            object("securitySchemes", [&] {
                object(security_scheme, [&] {
                    member("type", "http");
                    member("scheme", "bearer");
                });
            });
        });
        member("security", Json::array({token_requirement()}));
        write_tags();
        out_.end_object();
        return std::move(out_).take();
    }

private:
    void write_info() {
        member("title", "orva-agent-runtime");
        member("description", "Agent Runtime — Capa de control reutilizable para cualquier cuerpo ORVA");
        object("license", [&] { member("name", ""); });
        member("version", api_version);
    }

    void write_paths(const std::vector<Area>& areas) {
        std::map<std::string_view, std::map<Method, std::pair<const Area*, const Operation*>>> paths;
        for (const Area& area : areas) {
            for (const Operation& each : area.operations) paths[each.path][each.method] = {&area, &each};
        }
        for (const auto& [path, item] : paths) {
            object(path, [&] {
                for (const Method method : method_order) {
                    if (!item.contains(method)) continue;
                    const auto [area, operation] = item.at(method);
                    object(to_ascii_lower(method_name(method)), [&] { write_operation(*area, *operation); });
                }
            });
        }
    }

    void write_operation(const Area& area, const Operation& operation) {
        member("tags", Json::array({area.tag}));
        member_unless_empty("summary", operation.summary);
        member_unless_empty("description", operation.description);
        member("operationId", operation.id);
        write_parameters(area, operation);
        if (operation.body) {
            object("requestBody", [&] {
                write_content(operation.body->media_type, operation.body->schema);
                member("required", operation.body->required);
            });
        }
        object("responses", [&] {
            for (const Reply& reply : replies_of(operation)) write_reply(reply);
        });
        // The document's own requirement asks for the token.
        if (is_open_to_anyone(operation)) member("security", Json::array());
    }

    static Json token_requirement() { return Json::object({{security_scheme, Json::array()}}); }

    /// The documentation, and what `auth_middleware` lets through without a token.
    static bool is_open_to_anyone(const Operation& operation) {
        return operation.path.starts_with("/api-doc/") || is_public(operation.method, operation.path);
    }

    /// In the order of their statuses, with the gates' refusals where they may answer them.
    static std::vector<Reply> replies_of(const Operation& operation) {
        std::vector<Reply> replies = operation.replies;
        if (!is_open_to_anyone(operation)) {
            // A token that the body does not know makes its bearer a guest, and is not refused as such.
            add_unless_described(replies, {401, "Falta el token Bearer, o el de un dispositivo revocado"});
            if (!admits(TokenClass::Unknown, operation.method, operation.path)) {
                const bool is_owners = !admits(TokenClass::User, operation.method, operation.path);
                add_unless_described(replies, {403, is_owners ? "Solo el token del dueño da acceso"
                                                              : "El token de un invitado no da acceso"});
            }
        }
        if (is_open_to_other_sites(operation)) return replies;
        add_unless_described(replies, {403, "Página de otro sitio sin un token que nombre a alguien"});
        return replies;
    }

    /// What `may_act_from_another_site` lets through whatever the bearer.
    static bool is_open_to_other_sites(const Operation& operation) {
        return operation.path.starts_with("/api-doc/") ||
               is_open_to_every_page(operation.method, operation.path);
    }

    static void add_unless_described(std::vector<Reply>& replies, Reply reply) {
        const auto place = std::ranges::lower_bound(replies, reply.status, {}, &Reply::status);
        if (place == replies.end() || place->status != reply.status) replies.insert(place, std::move(reply));
    }

    void write_parameters(const Area& area, const Operation& operation) {
        const auto braced = split_once(operation.path, "{");
        if (!braced && operation.query.empty()) return;
        out_.key("parameters");
        out_.begin_array();
        if (braced) {
            write_parameter(split(braced->second, '}').front(), "path", true, area.parameter_description,
                            text());
        }
        for (const QueryParameter& each : operation.query) {
            write_parameter(each.name, "query", each.required, {}, each.schema);
        }
        out_.end_array();
    }

    void write_parameter(std::string_view name, std::string_view place, bool required,
                         std::string_view description, const Schema& schema) {
        out_.begin_object();
        member("name", name);
        member("in", place);
        member_unless_empty("description", description);
        member("required", required);
        record("schema", schema);
        out_.end_object();
    }

    void write_reply(const Reply& reply) {
        object(std::to_string(reply.status), [&] {
            member("description", reply.description);
            if (!reply.media_type.empty()) write_content(reply.media_type, reply.schema);
        });
    }

    void write_content(std::string_view media_type, const std::optional<Schema>& schema) {
        object("content", [&] {
            object(media_type, [&] {
                if (schema) record("schema", *schema);
            });
        });
    }

    void write_tags() {
        out_.key("tags");
        out_.begin_array();
        for (const auto& [name, description] : described_tags) {
            out_.begin_object();
            member("name", name);
            member("description", description);
            out_.end_object();
        }
        out_.end_array();
    }

    void member(std::string_view key, const Json& value) {
        out_.key(key);
        out_.value(value);
    }

    void member_unless_empty(std::string_view key, std::string_view value) {
        if (!value.empty()) member(key, value);
    }

    void record(std::string_view key, const auto& value) {
        out_.key(key);
        write_json(out_, value);
    }

    void object(std::string_view key, std::invocable auto write_members) {
        out_.key(key);
        out_.begin_object();
        write_members();
        out_.end_object();
    }

    JsonWriter out_;
};

}  // namespace

std::string build_openapi_document() {
    std::vector<Area> areas;
    for (const auto describe : all_areas) areas.push_back(describe());
    return DocumentWriter().write(areas);
}

}  // namespace orva
