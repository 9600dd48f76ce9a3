#include "bridge/openapi/schema.h"

#include "browser/command.h"
#include "core/memory_kind.h"
#include "identity/key_store.h"
#include "support/text.h"

namespace orva::openapi {
namespace {

Schema optional_text(std::string description = {}) {
    return or_null(text(std::move(description)));
}

Schema text_map(std::string description) {
    return {.type = "object",
            .description = std::move(description),
            .additional_properties = to_json(text()),
            .property_names = to_json(text())};
}

void add_session_bodies(std::map<std::string, Schema>& all) {
    const Schema temperature = or_null({.type = "number", .format = "float"});
    const Schema max_tokens = or_null({.type = "integer", .format = "int32", .minimum = 0});

    // What runs is the prompt, else the last of the messages; a request with neither is refused, and so is an
    // empty prompt, whatever the messages.
    all["PromptRequest"] =
        with_alternatives(object({}, {{"prompt", non_empty(optional_text())},
                                      {"messages", or_null(array_of(component("PromptMessage")))},
                                      {"system", optional_text()},
                                      {"execute_tools", optional_text()},
                                      {"temperature", temperature},
                                      {"max_tokens", max_tokens}}),
                          {object({"prompt"}, {{"prompt", text()}}),
                           object({"messages"}, {{"messages", {.type = "array", .min_items = 1}}})});
    all["PromptMessage"] = object({"role", "content"}, {{"role", text()},
                                                        {"content", text()},
                                                        {"tool_calls", or_null(array_of(any_value()))},
                                                        {"tool_call_id", optional_text()}});
    all["ToolResultRequest"] =
        object({"tool_call_id", "output"},
               {{"tool_call_id", text()}, {"output", text()}, {"is_error", Schema{.type = "boolean"}}});
    all["ConfigUpdateRequest"] = object({}, {{"system_prompt", optional_text()},
                                             {"model", optional_text()},
                                             {"provider", optional_text()},
                                             {"temperature", temperature},
                                             {"max_tokens", max_tokens}});
}

void add_file_bodies(std::map<std::string, Schema>& all) {
    all["FileWriteParams"] = object({"path", "content"}, {{"path", text()}, {"content", text()}});
    all["FileCreateParams"] = object({"path"}, {{"path", text()}, {"type", optional_text()}});
    all["FileRenameParams"] = object({"old_path", "new_path"}, {{"old_path", text()}, {"new_path", text()}});
}

/// 32 bytes in standard base64, padded, as `decode_key_b64_32` reads them: 43 digits and one "=". The last
/// digit holds the key's last 4 bits; its other 2 must be zero.
Schema key_text(std::string description) {
    constexpr int digits = 44;
    Schema key = text(std::move(description));
    key.content_encoding = "base64";
    key.min_length = digits;
    key.max_length = digits;
    key.pattern = "^[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=$";
    return key;
}

/// As `setup_auth` reads it.
Schema key_kind(std::string description) {
    Schema kind = or_null(name_of<KeyKind>());
    kind.description = std::move(description);
    return with_default(std::move(kind), enum_name(KeyKind::Random));
}

void add_identity_bodies(std::map<std::string, Schema>& all) {
    all["AuthSetupRequest"] = object(
        {},
        {{"token", optional_text("Token de API explícito, para el flujo de compatibilidad (clientes legacy\n"
                                 "y tests). Si se omite, el daemon devuelve su token actual.")},
         {"name", optional_text("Nombre del dueño (wizard \"crear\").")},
         {"kind", key_kind("\"random\" (default) | \"passphrase\"")},
         {"passphrase", optional_text("Solo si kind=passphrase (mínimo 12 chars, reconstruye la llave).")}});
    all["PairRequest"] = object({"device_name"}, {{"device_name", text()}, {"device_type", text()}});
    all["PairCodeRequest"] =
        object({"code"},
               {{"code", text()},
                {"name", optional_text("Nombre que el DUEÑO elige para el dispositivo al aprobarlo\n"
                                       "(0.1.5-wizard). Si se omite, se usa el device_name del request.")}});
    all["OwnerLoginRequest"] = object(
        {"fingerprint"},
        {{"fingerprint", text("Fingerprint COMPLETO del dueño (sha256 hex de la master key, 64 chars).")}});
    all["ImportRequest"] =
        object({"nickname", "key_b64"},
               {{"nickname", not_blank(text("Cómo el usuario quiere que ESTE cuerpo lo llame."))},
                {"key_b64", key_text("La key de 32 bytes (base64) que el usuario YA tiene en otro\n"
                                     "dispositivo — la MISMA key = el MISMO usuario (fingerprint).")}});
}

/// The members that a command of `action` must hold: those without which `to_client_message` refuses it
/// when it has all the others.
Schema needed_by(BrowserAction action) {
    BrowserCommand whole{.action = action};
    for_each_field(whole, []<class Value>(const auto&, Value& value) {
        if constexpr (is_optional<Value>) value.emplace();
    });

    Schema needs = object({}, {});
    for_each_field(whole, [&]<class Value>(const auto& field, Value& value) {
        if constexpr (is_optional<Value>) {
            value.reset();
            if (!to_client_message(whole)) {
                needs.required.emplace_back(field.info.name);
                needs.properties[std::string(field.info.name)] = member_schema<typename Value::value_type>();
            }
            value.emplace();
        }
    });
    return needs;
}

/// One alternative for each set of needed members, naming the actions that need it.
std::vector<Schema> browser_actions() {
    std::map<std::vector<std::string>, Schema> by_needs;
    for (const BrowserAction action : names_of(Tag<BrowserAction>{}).values) {
        const Schema needs = needed_by(action);
        Schema& alternative = by_needs.try_emplace(needs.required, needs).first->second;
        alternative.properties["action"].allowed.emplace_back(enum_name(action));
    }
    std::vector<Schema> alternatives;
    for (auto& [names, needs] : by_needs) alternatives.push_back(std::move(needs));
    return alternatives;
}

void add_browser_bodies(std::map<std::string, Schema>& all) {
    all["BrowserCommand"] = with_alternatives(body_of<BrowserCommand>(), browser_actions());
}

/// As `new_memory_entry` reads it: in any case.
Schema memory_kind(std::string description) {
    Schema kind = or_null(name_in_any_case_of<MemoryKind>());
    kind.description = std::move(description);
    return with_default(std::move(kind), enum_name(MemoryKind::Semantic));
}

/// `word` as a pattern that each of its ASCII letters matches in either case.
std::string in_any_case(std::string_view word) {
    constexpr std::string_view syntax = R"(^$\.*+?()[]{}|/)";
    std::string pattern;
    for (const char each : word) {
        const std::string upper = to_ascii_upper(std::string_view(&each, 1));
        const std::string lower = to_ascii_lower(upper);
        if (upper != lower) {
            pattern += fmt::format("[{}{}]", upper, lower);
        } else {
            if (syntax.find(each) != std::string_view::npos) pattern += '\\';
            pattern += each;
        }
    }
    return pattern;
}

void add_memory_bodies(std::map<std::string, Schema>& all) {
    all["CreateMemoryRequest"] =
        object({"content"},
               {{"content", not_blank(text("Contenido de la memoria (requerido)."))},
                {"kind", memory_kind("Tipo: `semantic` (default) | `episodic` | `procedural` | `code`.")},
                {"metadata", or_null(text_map("Metadatos libres (valores string)."))}});
}

}  // namespace

Schema object(std::vector<std::string> required, std::map<std::string, Schema> properties) {
    return {.type = "object", .required = std::move(required), .properties = std::move(properties)};
}

Schema or_null(Schema schema) {
    schema.type = Json::array({schema.type, "null"});
    if (!schema.allowed.empty()) schema.allowed.emplace_back(nullptr);
    return schema;
}

Schema non_empty(Schema schema) {
    schema.min_length = 1;
    return schema;
}

Schema not_blank(Schema schema) {
    // A validator reads the pattern as ECMA-262 does, whose white space is not quite `is_whitespace`: it
    // holds U+FEFF, and lacks U+0085.
    schema.pattern = R"([^\s\x85]|\uFEFF)";
    return schema;
}

Schema word_in_any_case(std::vector<std::string> names, const std::vector<std::string>& others) {
    std::vector<std::string> words;
    for (const auto& name : names) words.push_back(in_any_case(name));
    for (const auto& other : others) words.push_back(in_any_case(other));
    return {.type = "string",
            .pattern = fmt::format("^(?:{})$", join(words, "|")),
            .examples = Json(std::move(names))};
}

Schema with_default(Schema schema, Json value) {
    schema.default_value = std::move(value);
    return schema;
}

Schema example(Schema schema, Json value) {
    schema.examples = Json::array({std::move(value)});
    return schema;
}

Schema with_alternatives(Schema schema, std::vector<Schema> alternatives) {
    schema.any_of = std::move(alternatives);
    return schema;
}

Schema any_value() {
    return {};
}

Schema text(std::string description) {
    return {.type = "string", .description = std::move(description)};
}

Schema array_of(const Schema& items) {
    return {.type = "array", .items = std::make_optional(to_json(items))};
}

Schema component(std::string_view name) {
    return {.reference = fmt::format("#/components/schemas/{}", name)};
}

std::map<std::string, Schema> components() {
    std::map<std::string, Schema> all;
    add_session_bodies(all);
    add_file_bodies(all);
    add_identity_bodies(all);
    add_memory_bodies(all);
    add_browser_bodies(all);
    return all;
}

}  // namespace orva::openapi
