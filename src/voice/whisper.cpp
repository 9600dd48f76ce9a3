#include "voice/whisper.h"

#include "async/child_process.h"
#include "core/folders.h"
#include "platform/environment.h"
#include "support/log.h"
#include "support/text.h"
#include "support/time.h"
#include "voice/scratch_folder.h"

namespace orva {
namespace {

constexpr std::string_view model_hub = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main";
constexpr std::string_view releases = "https://github.com/ggml-org/whisper.cpp/releases";

Result<Path> find_whisper_program() {
    if (const auto chosen = get_env_path("ORVA_WHISPER_CLI"); chosen && !chosen->empty()) {
        if (is_file(*chosen)) return *chosen;
        log_info("[voice] ORVA_WHISPER_CLI apunta a un archivo inexistente: {}", *chosen);
    }
    for (const auto* name : {"whisper-cli", "whisper", "main"}) {
        for (const Path& folder : search_path()) {
            if (Path program = folder / executable_name(name); is_file(program)) return program;
        }
    }
    return fail(
        "no se encontró el binario whisper.cpp. Instálalo y ponlo en el PATH (o define ORVA_WHISPER_CLI "
        "apuntando al ejecutable). Ej: {}",
        releases);
}

}  // namespace

Result<Path> find_whisper_model(const std::string& size) {
    const Path folder = TRY(data_dir()) / "models";
    if (const auto made = create_folders(folder); !made) {
        return fail("no se pudo crear la carpeta de modelos {}: {}", folder, made.error());
    }
    const std::string name = fmt::format("ggml-{}.bin", size);
    const Path model = folder / to_path(name);
    if (path_exists(model)) return model;

    const std::string address = fmt::format("{}/{}", model_hub, name);
    log_info("[voice] Modelo no encontrado: {}", model);
    log_info("[voice] Descarga el modelo: {} → {}", address, model);
    return fail(
        "modelo whisper '{}' no encontrado en {}. Descárgalo desde {} y colócalo ahí (el usuario decide)",
        size, model, address);
}

Task<Result<std::string>> run_whisper_cli(Path model, std::string wav) {
    const Path program = CO_TRY(co_await blocking(find_whisper_program));
    const auto scratch = co_await make_scratch_folder();
    if (!scratch)
        co_return fail("no se pudo escribir el WAV temporal {}: {}", system_temporary_folder(),
                       scratch.error());

    const std::string base =
        to_utf8(scratch->path() / fmt::format("orva-voice-{}-{}", current_process_id(), unix_nanoseconds()));
    const std::string input = base + ".wav";
    const auto written =
        co_await blocking([input, wav = std::move(wav)] { return write_file(to_path(input), wav); });
    if (!written) co_return fail("no se pudo escribir el WAV temporal {}: {}", input, written.error());

    const auto run = co_await run_process(
        {.program = program,
         .arguments = {"-m", to_utf8(model), "-f", input, "-l", "es", "-np", "-otxt", "-of", base},
         .output_limit = 0});
    if (!run) co_return fail("no se pudo ejecutar {}: {}", program, run.error());
    if (!run->status.success()) {
        co_return fail("whisper.cpp terminó con error (exit {}). ¿Es un binario compatible con tu CPU/GPU?",
                       run->status.code);
    }

    const auto text = co_await blocking([output = to_path(base + ".txt")] { return read_text_file(output); });
    if (!text) co_return fail("whisper.cpp no produjo el archivo de texto: {}", text.error());
    co_return std::string(trim(*text));
}

}  // namespace orva
