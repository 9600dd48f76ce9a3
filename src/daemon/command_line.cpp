#include "daemon/command_line.h"

#include <algorithm>
#include <optional>

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

#include "support/text.h"
#include "support/version.h"

namespace orva {
namespace {

using Outcome = Result<CliCommand, ParserAnswer>;

/// Each subcommand leaves its outcome here once the whole command line has been accepted.
using Choice = std::optional<Outcome>;

/// "orvad memory export"
std::string full_name(const CLI::App& command) {
    const CLI::App* parent = command.get_parent();
    return parent ? full_name(*parent) + " " + command.get_name() : command.get_name();
}

std::string help_of(const CLI::App& command) {
    return command.get_formatter()->make_help(&command, full_name(command), CLI::AppFormatMode::Normal);
}

ParserAnswer refusal(std::string_view reason) {
    return {fmt::format("error: {}\nRun with --help for more information.", reason), true};
}

/// Adds a subcommand, and yields it with the record that its options are to fill.
template <class Command>
std::pair<CLI::App&, Command&> add_command(CLI::App& parent, Choice& choice, std::string name,
                                           std::string description) {
    const auto command = std::make_shared<Command>();
    CLI::App* added = parent.add_subcommand(std::move(name), std::move(description));
    added->callback([&choice, command] { choice = *command; });
    return {*added, *command};
}

void add_port(CLI::App& command, std::uint16_t& port) {
    // The parser's own numbers would take "010" for octal.
    const auto read = [&port](const std::string& text) {
        const auto number = parse_integer<std::uint16_t>(text);
        if (!number) throw CLI::ValidationError("--port", fmt::format("'{}' is not in 0..65535", text));
        port = *number;
    };
    command.add_option_function<std::string>("-p,--port", read, "Puerto en el cual escuchar")
        ->type_name("PORT")
        ->default_str(std::to_string(default_port));
}

void add_file(CLI::App& command, std::string& file, std::string description) {
    command.add_option("FILE", file, std::move(description))->required()->type_name("");
}

ParserAnswer help_on(const CLI::App& parent, const std::vector<std::string>& topics) {
    const CLI::App* command = &parent;
    for (const std::string& topic : topics) {
        const auto found =
            command->get_subcommands([&](const CLI::App* sub) { return sub->check_name(topic); });
        if (found.empty()) return refusal(fmt::format("unrecognized subcommand '{}'", topic));
        command = found.front();
    }
    return {help_of(*command)};
}

void add_help(CLI::App& parent, Choice& choice) {
    const auto topics = std::make_shared<std::vector<std::string>>();
    parent.add_subcommand("help", "Print this message or the help of the given subcommand(s)")
        ->callback([&parent, &choice, topics] { choice = fail(help_on(parent, *topics)); })
        ->add_option("COMMAND", *topics)
        ->type_name("");
}

void add_memory_commands(CLI::App& root, Choice& choice) {
    CLI::App& memory = *root.add_subcommand(
        "memory", "Migración de conciencia: export/import de la memoria (~/.orva/memory.db)");

    auto [exporting, exported] = add_command<cli::ExportMemory>(
        memory, choice, "export",
        "Exporta TODAS las memorias a un archivo JSON (formato: [{id, kind, title, content, tags, importance, "
        "hit_count, timestamp, embedding?}])");
    add_file(exporting, exported.file, "Ruta del archivo JSON de salida");

    auto [importing, imported] = add_command<cli::ImportMemory>(
        memory, choice, "import",
        "Importa memorias desde un archivo JSON (nuevo formato o legacy del cuerpo anterior: "
        "~/.orva/memory/memory.db, tabla orva_memory). Los embeddings faltantes se recalculan automáticamente");
    add_file(importing, imported.file, "Ruta del archivo JSON de entrada");

    add_help(memory, choice);
}

void build_cli(CLI::App& root, Choice& choice) {
    root.name("orvad");
    root.description("ORVA Daemon — Administrador de servicio en segundo plano para agentes ORVA");
    root.set_version_flag("-V,--version", fmt::format("orvad {}", product_version));
    root.allow_windows_style_options(false);
    root.require_subcommand(0, 1);

    auto [starting, start] = add_command<cli::Start>(root, choice, "start", "Inicia el daemon de ORVA");
    add_port(starting, start.port);
    starting.add_flag("-f,--foreground", start.foreground,
                      "Ejecuta en primer plano (foreground) sin desacoplar el proceso");

    add_command<cli::Stop>(root, choice, "stop", "Detiene el daemon en ejecución");
    add_command<cli::Status>(root, choice, "status", "Muestra el estado del daemon");

    auto [restarting, restart] =
        add_command<cli::Restart>(root, choice, "restart", "Reinicia el daemon en segundo plano");
    add_port(restarting, restart.port);

    add_command<cli::Logs>(root, choice, "logs",
                           "Muestra y sigue en tiempo real (tail -f) los logs del daemon");
    add_memory_commands(root, choice);
    add_help(root, choice);
}

const CLI::App& innermost_chosen(const CLI::App& command) {
    const auto chosen = command.get_subcommands();
    return chosen.empty() ? command : innermost_chosen(*chosen.front());
}

}  // namespace

Outcome parse_command_line(std::vector<std::string> arguments) {
    Choice choice;
    CLI::App root;
    build_cli(root, choice);
    try {
        std::ranges::reverse(arguments);  // The parser takes them from the back.
        root.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        return fail(ParserAnswer{help_of(innermost_chosen(root))});
    } catch (const CLI::CallForVersion& version) {
        return fail(ParserAnswer{version.what()});
    } catch (const CLI::ParseError& error) {
        return fail(refusal(error.what()));
    }
    return choice ? *choice : fail(ParserAnswer{help_of(innermost_chosen(root)), true});
}

}  // namespace orva
