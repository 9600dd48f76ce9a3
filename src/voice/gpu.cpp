#include "voice/gpu.h"

#include "async/blocking.h"
#include "async/child_process.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "support/log.h"
#include "support/text.h"

namespace orva {
namespace {

bool has_cuda_toolkit() {
    const Path toolkit = get_env_path("CUDA_PATH").value_or(Path());
    const Path compiler = toolkit / "bin" / executable_name("nvcc");
    if (toolkit.empty() || !path_exists(compiler)) return false;
    log_info("[voice] Toolkit CUDA detectado en {}", compiler);
    return true;
}

Task<bool> detect_cuda() {
    const auto query = co_await run_process(
        {.program = "nvidia-smi", .arguments = {"--query-gpu=name", "--format=csv,noheader"}});
    if (!query) co_return co_await blocking(has_cuda_toolkit);
    if (!query->status.success() || query->output.empty()) co_return false;
    const std::string names = decode_lossy(query->output);
    log_info("[voice] GPU NVIDIA detectada: {}", trim(names));
    co_return true;
}

}  // namespace

Task<std::vector<std::string>> detect_gpu_backends() {
    if (!co_await detect_cuda()) {
        if (get_env("ORVA_FORCE_CUDA").value_or("").empty()) co_return std::vector<std::string>();
        log_info("[voice] GPU CUDA forzada por ORVA_FORCE_CUDA");
    }
    co_return std::vector<std::string>{"cuda"};
}

}  // namespace orva
