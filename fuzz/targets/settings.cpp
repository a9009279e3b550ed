// "settings.ini": loaded into the current settings (video, sound, input, game and the font sections),
// then saved after a change, which merges into the file's own lines; the sections only the user
// writes must come through the save unchanged.
#include "core/config/Settings.h"
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "core/config/Displays.h"
#include "core/config/FontSettings.h"
#include "core/config/GameSettings.h"
#include "core/config/IniDocument.h"
#include "support/FakeDisplays.h"

namespace cfg = Engine::Config;
using Karnwick::Fuzz::Check;

namespace {

bool IsUserSection(std::string_view name) {
    return name == "multiplayer" || cfg::IsFontSection(name);
}

} // namespace

KARNWICK_FUZZ_READER(settings) {
    static Karnwick::Testing::FakeDisplays displays(
        {{1, "Display", {{1280, 720}, {1920, 1080}}, cfg::ModeSize{1920, 1080}}});
    const std::filesystem::path path = Karnwick::Fuzz::WriteScratchFile("settings.ini", {bytes, size});
    cfg::CurrentSettings() = {};
    if (!cfg::InitializeVideoConfiguration())
        return 0;
    cfg::IniDocument before;
    const bool readable = cfg::LoadIniFile(path, before);
    if (cfg::LoadSettings()) {
        cfg::SetMusicVolume(cfg::MusicVolume() > 0.5f ? 0.25f : 0.75f);
        if (cfg::SaveSettings() && readable) {
            cfg::IniDocument after;
            Check(cfg::LoadIniFile(path, after), "a saved settings file reads back");
            for (const auto& [name, section] : before.Sections())
                if (IsUserSection(name)) {
                    const cfg::IniSection* saved = after.FindSection(name);
                    Check(saved && saved->Equals(section), "a section the user writes survives a save");
                }
        }
    }
    cfg::ShutdownSettings();
    cfg::ConfiguredFontSettings().clear();
    cfg::CurrentSettings() = {};
    return 0;
}
