/*
 * Checks how voice settings travel between the JSON config file and VoiceService. Tests write raw
 * text with write_config, act through the loader or the service, then look at the returned
 * settings or the stored text. The file also holds other sections, so what an update leaves alone
 * matters as much as what it changes.
 */
#include "voice/service.h"

#include "core/config_file.h"
#include "platform/files.h"
#include "tests/support/async_test.h"

namespace orva {
namespace {

using test::must;
using testing::HasSubstr;
using testing::StartsWith;

void write_config(std::string_view text) {
    must(write_file(must(config_json_path()), text));
}

std::string stored_config() {
    return must(read_file(must(config_json_path())));
}

// Loading applies no range or option check, so volume 5 and tiny2 come through. A value that
// cannot be loaded, such as the pause of -1, drops the whole section, and enabled stays false.
TEST(VoiceConfig, IsLoadedUncheckedOrElseNotAtAll) {
    write_config(R"({"voice":{"volume":5,"sttModel":"tiny2"}})");
    EXPECT_EQ(load_voice_config().volume, 5);
    EXPECT_EQ(load_voice_config().stt_model, "tiny2");
    write_config(R"({"voice":{"enabled":true,"commaPauseMs":-1}})");
    EXPECT_FALSE(load_voice_config().enabled);
}

ASYNC_TEST(VoiceService, AnUpdateIsCheckedAndKeepsTheOtherSections) {
    write_config(R"({"browser":{"autoLaunch":true},"voice":{"gpuFallback":"cpu"}})");
    VoiceService service;
    // One bad field refuses the whole update: tts_engine is still auto after the next call, not
    // kokoro.
    EXPECT_EQ((co_await service.update_config({.tts_engine = "kokoro", .stt_model = "huge"})).error().message,
              "Valor inválido para sttModel: 'huge'. Opciones: tiny, base, small, medium, large");

    // An empty voice becomes em_alex and 1.7 is limited to 1.
    auto config = must(co_await service.update_config({.voice = "", .volume = 1.7F, .tts_device = "cpu"}));
    EXPECT_EQ(std::tie(config.voice, config.volume, config.tts_engine, config.gpu_fallback),
              std::tuple("em_alex", 1, "auto", "cpu"));

    must(co_await service.update_config({.volume = 0.8F, .tts_device = "cuda"}));
    must(co_await service.preload_models());
    // 0.8F is widened to double before it is written, hence the long decimal.
    for (const auto* line : {R"("autoLaunch": true)", R"("volume": 0.800000011920929)",
                             R"("gpuFallback": null)", R"("modelsLoaded": true)"}) {
        EXPECT_THAT(stored_config(), HasSubstr(line));
    }
}

ASYNC_TEST(VoiceService, AFileThatCannotBeReadIsLeftAloneAndNothingChanges) {
    VoiceService service;
    // Cut-off JSON, a value that is not an object, and a byte that is not UTF-8.
    for (const auto* damaged : {R"({"browser":)", "[1]", "\xff"}) {
        write_config(damaged);
        const auto refused = co_await service.update_config({.enabled = true});
        EXPECT_EQ(refused.error().kind, VoiceConfigError::Kind::Unsaved);
        EXPECT_THAT(refused.error().message, StartsWith("no se pudo guardar "));
        EXPECT_EQ(stored_config(), damaged);
        // An update that cannot be saved must not change the settings in memory either.
        EXPECT_FALSE((co_await service.get_config()).enabled);
    }
}

ASYNC_TEST(VoiceService, ABlankOrNullFileHoldsNoSectionYet) {
    for (const auto* empty : {"", " \n", "null"}) {
        write_config(empty);
        VoiceService service;
        must(co_await service.update_config({.enabled = true}));
        const Json stored = must(parse_json(stored_config()));
        EXPECT_EQ(stored.size(), 1) << empty;
        EXPECT_EQ(stored["voice"]["enabled"], true) << empty;
    }
}

}  // namespace
}  // namespace orva
