// The audio project under each format: the choice byte picks the format whose magic replaces the input's
// first word (choice % 3), or keeps the input as it is (choice % 3 with choice / 3 odd). A failed decode
// leaves the target as it was; a decoded project is of the format its magic names.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/vusk/Formats.h"
#include "audio/vusk/Project.h"
#include "core/LittleEndian.h"

#include <cmath>

KARNWICK_FUZZ_READER(audio_project) {
    namespace Vusk = Engine::Audio::Vusk;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::vector<std::uint8_t> project(input.data.begin(), input.data.end());
    const int format = Karnwick::Fuzz::GameOfChoice(input.choice);
    if (project.size() >= 4 && input.choice / 3 % 2 == 0)
        Engine::StoreU32(project.data(), Vusk::FormatMagics[static_cast<std::size_t>(format)]);

    Vusk::Project target;
    target.themeIds = {-12345};
    if (!Vusk::DecodeProject(project, target)) {
        Karnwick::Fuzz::Check(target.themeIds == std::vector<std::int32_t>{-12345} && target.bankSets.empty(),
                              "a failed decode leaves the target");
        return 0;
    }
    const auto named = Vusk::FormatOfMagic(Engine::LoadU32(project.data()));
    Karnwick::Fuzz::Check(named && *named == target.formatIndex &&
                              target.magic == Engine::LoadU32(project.data()),
                          "the format is the magic's");
    Karnwick::Fuzz::Check(target.hasHeaderValue == (target.formatIndex != 0),
                          "a header value from format 1 on");
    for (const Vusk::EnvironmentPreset& preset : target.environmentPresets)
        Karnwick::Fuzz::Check(std::isfinite(preset.decayTime) && std::isfinite(preset.airAbsorptionHF),
                              "preset floats are finite");
    return 0;
}
