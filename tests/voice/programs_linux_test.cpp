/*
 * Runs EdgeTtsFallback and detect_gpu_backends against small shell scripts that take the place of
 * edge-tts and nvidia-smi. Each script fakes one outcome, and the test compares the reported error
 * or the list of backends. Scripts, files and environment variables build up within a test, so its
 * steps depend on their order.
 */
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/text.h"
#include "tests/support/async_test.h"
#include "tests/support/scripts.h"
#include "voice/gpu.h"
#include "voice/speech_engine.h"

namespace orva {
namespace {

using test::install_script;
using test::must;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

ASYNC_TEST(EdgeTts, EachWayOfFailingIsToldAndLeavesNoFile) {
    must(create_folders("temporary"));
    set_env("TMPDIR", to_utf8(must(current_folder()) / "temporary"));
    EXPECT_THAT((co_await EdgeTtsFallback().synthesize("hola")).error(),
                StartsWith("motor TTS no disponible"));

    // The sixth argument is the file edge-tts is asked to write. 99 bytes count as no audio, while
    // 500 pass the size check and fail in the mp3 decoder.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"(echo x >"$6"; echo roto >&2; exit 1)", "edge-tts salió con error: roto\n"},
        {"true", "edge-tts no escribió audio: "},
        {R"(printf %099d 0 >"$6")", "edge-tts no produjo audio"},
        {R"(printf %0500d 0 >"$6")", "no se pudo decodificar el mp3: "},
    };
    for (const auto& [script, fault] : cases) {
        install_script("edge-tts", script);
        EXPECT_THAT((co_await EdgeTtsFallback().synthesize("hola")).error(), StartsWith(fault));
    }
    // The interpreter after #! does not exist, so the program cannot even be started.
    install_script("edge-tts", "");
    must(write_file(must(profile_folder()) / "bin/edge-tts", "#!/no/such/shell\n"));
    EXPECT_THAT((co_await EdgeTtsFallback().synthesize("hola")).error(),
                StartsWith("no se pudo ejecutar edge-tts: "));

    // exec keeps the shell's process id, so the id in pid is that of the sleep the timeout has to
    // end.
    install_script("edge-tts", R"(echo $$ >pid; echo x >"$6"; exec sleep 100)");
    EXPECT_EQ((co_await EdgeTtsFallback(2s).synthesize("hola")).error(), "edge-tts excedió 2s de timeout");
    const std::string pid = must(read_file("pid"));
    EXPECT_TRUE(co_await test::eventually(
        [&] { return !process_exists(must(parse_integer<ProcessId>(trim(pid)))); }));
    // Several scripts wrote output before failing, so an empty folder shows those files were
    // removed.
    EXPECT_THAT(must(list_folder("temporary")), IsEmpty());
}

ASYNC_TEST(Gpu, TheToolkitCountsOnlyWithoutTheDriversProgram) {
    must(create_folders("cuda/bin"));
    must(write_file("cuda/bin/nvcc", ""));
    set_env("CUDA_PATH", "cuda");
    set_env("PATH", "/no/such/folder");
    EXPECT_THAT(co_await detect_gpu_backends(), ElementsAre("cuda"));

    // A driver program that is present but fails outweighs the toolkit, which is still in place.
    install_script("nvidia-smi", "exit 9");
    EXPECT_THAT(co_await detect_gpu_backends(), IsEmpty());
    // Being set is enough: even 0 forces cuda.
    set_env("ORVA_FORCE_CUDA", "0");
    EXPECT_THAT(co_await detect_gpu_backends(), ElementsAre("cuda"));

    unset_env("ORVA_FORCE_CUDA");
    install_script("nvidia-smi", "echo Tarjeta");
    EXPECT_THAT(co_await detect_gpu_backends(), ElementsAre("cuda"));
}

}  // namespace
}  // namespace orva
