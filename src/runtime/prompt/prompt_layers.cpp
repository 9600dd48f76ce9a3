#include "runtime/prompt/prompt_layers.h"

#include <algorithm>
#include <map>

#include "async/blocking.h"
#include "core/owner_key.h"
#include "runtime/prompt/project_files.h"
#include "support/log.h"
#include "support/overloaded.h"
#include "support/text.h"

namespace orva {
namespace {

using Section = std::optional<std::string>;

class IdentityLayer final : public PromptLayer {
public:
    explicit IdentityLayer(std::string text) : text_(std::move(text)) {}

    int priority() const override { return 10; }
    Task<Section> render(const PromptLayerContext&) const override { co_return text_; }

private:
    std::string text_;
};

class ToolsLayer final : public PromptLayer {
public:
    int priority() const override { return 20; }

    Task<Section> render(const PromptLayerContext& context) const override {
        if (context.tools.empty()) co_return std::nullopt;
        std::string section =
            "## Herramientas disponibles\n\nTienes acceso a las siguientes herramientas:\n\n";
        for (const ToolDefinition& tool : context.tools) {
            section += fmt::format("### `{}`\n{}\n\n{}", tool.name, tool.description, parameter_list(tool));
        }
        co_return section;
    }

private:
    static std::string parameter_list(const ToolDefinition& tool) {
        std::string list;
        for (const auto& [name, schema] : object_member(tool.parameters, "properties")) {
            list += fmt::format("- `{}` ({}): {}\n", name, string_member(schema, "type").value_or("any"),
                                string_member(schema, "description").value_or(""));
        }
        return list.empty() ? "" : fmt::format("Parámetros:\n{}\n", list);
    }
};

class AgentsMdLayer final : public PromptLayer {
public:
    int priority() const override { return 45; }

    Task<Section> render(const PromptLayerContext& context) const override {
        Section rules =
            co_await blocking([workspace = context.workspace] { return find_project_rules(workspace); });
        if (rules) *rules += '\n';
        co_return rules;
    }
};

class ContextLayer final : public PromptLayer {
public:
    int priority() const override { return 50; }

    Task<Section> render(const PromptLayerContext& context) const override {
        if (!context.workspace) co_return std::nullopt;
        co_return fmt::format("## Contexto del proyecto\n\n**Workspace:** `{}`\n", *context.workspace);
    }
};

class MemoryLayer final : public PromptLayer {
public:
    MemoryLayer(const layer_config::Memory& config, const std::optional<std::string>& session_owner)
        : query_{.owner = config.owner ? config.owner : session_owner,
                 .limit = config.max_results.value_or(5),
                 .kind = kind_filter(config),
                 .without_guests = !config.owner} {}

    int priority() const override { return 60; }

    Task<Section> render(const PromptLayerContext& context) const override {
        if (context.last_user_message.empty()) co_return "";
        RecallQuery query = query_;
        query.text = context.last_user_message;

        std::string list;
        for (const auto& memory : co_await recall_from_backends(context.memory_backends, std::move(query))) {
            list += fmt::format("- [{}] {}\n", display_name(memory.entry.kind), memory.entry.content);
        }
        co_return list.empty() ? "" : fmt::format("## Recuerdos relevantes\n\n{}\n", list);
    }

private:
    static std::optional<MemoryKind> kind_filter(const layer_config::Memory& config) {
        if (!config.kind) return std::nullopt;
        const auto kind = parse_enum<MemoryKind>(*config.kind);
        if (!kind) log_error("[warn] Unknown memory kind '{}', ignoring filter", *config.kind);
        return kind;
    }

    RecallQuery query_;
};

template <class Layer>
void add_unless_configured(std::vector<PromptLayerConfig>& configs) {
    const auto is_layer = [](const PromptLayerConfig& config) {
        return std::holds_alternative<Layer>(config);
    };
    if (std::ranges::none_of(configs, is_layer)) configs.emplace_back(Layer{});
}

}  // namespace

std::string last_user_content(const std::vector<Message>& messages) {
    const auto last = std::ranges::find(messages.rbegin(), messages.rend(), Role::User, &Message::role);
    return last == messages.rend() ? "" : last->content;
}

PromptLayers build_prompt_layers(std::vector<PromptLayerConfig> configs,
                                 const std::optional<std::string>& owner_key,
                                 const std::optional<std::string>& owner_identity,
                                 std::string_view system_prompt) {
    add_unless_configured<layer_config::AgentsMd>(configs);
    add_unless_configured<layer_config::Memory>(configs);
    const bool is_guest = is_guest_key(owner_key);
    const auto user = user_fingerprint(owner_key);

    PromptLayers layers;
    const Overloaded add_layer{
        [&](const layer_config::Identity& identity) {
            layers.push_back(
                std::make_unique<IdentityLayer>(identity.source.value_or(std::string(system_prompt))));
        },
        [&](const layer_config::Tools&) { layers.push_back(std::make_unique<ToolsLayer>()); },
        [&](const layer_config::Context&) { layers.push_back(std::make_unique<ContextLayer>()); },
        [&](const layer_config::AgentsMd&) {
            if (!is_guest) layers.push_back(std::make_unique<AgentsMdLayer>());
        },
        [&](const layer_config::Memory& memory) {
            if (is_guest || memory.enabled == false) return;
            layers.push_back(std::make_unique<MemoryLayer>(memory, user ? user : owner_identity));
        },
        [](const layer_config::Unknown&) {
            log_error("[warn] Unknown prompt layer type encountered, skipping");
        },
    };
    for (const PromptLayerConfig& config : configs) std::visit(add_layer, config);
    return layers;
}

Task<std::string> compose_layers(PromptLayers layers, PromptLayerContext context) {
    std::multimap<int, const PromptLayer*> by_priority;
    for (const auto& layer : layers) by_priority.emplace(layer->priority(), layer.get());

    std::vector<std::string> sections;
    for (const auto& [priority, layer] : by_priority) {
        if (Section section = co_await layer->render(context)) sections.push_back(*std::move(section));
    }
    co_return join(sections, "\n\n");
}

}  // namespace orva
