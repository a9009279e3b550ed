/*
 * Shows the sound settings and writes a change straight into the current settings, then calls
 * ApplyVolumes so that it is heard. The page has no pending copy: the snapshot taken at opening is
 * what Back compares with and what a discard puts back. The volume rows are driven by one table of
 * getters and setters, while reverb and virtualization are buttons whose marks RefreshMarks
 * derives from the settings.
 */
#include "menus/options/SoundsPage.h"

#include "audio/session/Session.h"
#include "core/config/GameSettings.h"
#include "core/config/Settings.h"
#include "menus/options/OptionRows.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

constexpr OptionsSections SoundSections{"P_SoundsMenu", "SoundApplyConfirm", "SoundDefaultConfirm"};

// The values are listed in the order of SoundsSnapshot's fields. The three volumes are all floats,
// so a swapped pair would still compile.
SoundsSnapshot CurrentSound() {
    const Config::SoundSettings& sound = Config::CurrentSettings().sound;
    return {Config::MusicVolume(), Config::VoicesVolume(), Config::EffectsVolume(), sound.reverbEnabled,
            sound.virtualizationMode};
}

} // namespace

// The index in this table is also the index into sliders_ and valueTexts_, which have the same
// size.
const std::array<Sounds::VolumeRow, 3> Sounds::VolumeRows{{
    {"MusicVolume", &Config::MusicVolume, &Config::SetMusicVolume},
    {"VoicesVolume", &Config::VoicesVolume, &Config::SetVoicesVolume},
    {"EffectsVolume", &Config::EffectsVolume, &Config::SetEffectsVolume},
}};

// Truncates, then clamps: 0.805 gives 80, and a volume above 1 gives 100.
int VolumeSliderPosition(float volume) {
    const double scaled = std::trunc(static_cast<double>(volume) * 100.0);
    return static_cast<int>(std::clamp(scaled, 0.0, 100.0));
}

// The half step keeps the truncation on the way back from losing a position: 57 stores 0.575,
// which reads as 57, whereas 0.57 as a float lies just below and would read as 56. Position 0 is
// handled apart so that it is silent and not 0.005; position 100 would give 1.005 and is capped at
// 1.
float SliderPositionVolume(int position) {
    if (position == 0)
        return 0.0f;
    return std::min((static_cast<float>(position) + 0.5f) / 100.0f, 1.0f);
}

Sounds::Sounds() : OptionsPage(SoundSections) {
    CaptureSnapshot();
    MenuFrame* frame = AddOptionsFrame(Widgets(), SoundSections.title);
    for (std::size_t i = 0; i < VolumeRows.size(); ++i) {
        const VolumeRow& entry = VolumeRows[i];
        OptionSliderRow row =
            AddOptionSliderRow(*frame->body, Engine::Text::LookupMenuText("P_SoundsMenu", entry.label));
        const int position = VolumeSliderPosition(entry.get());
        row.value->SetText(FormatPercent(position));
        row.slider->SetRange(0, 100);
        row.slider->SetValue(position);
        Text* value = row.value;
        // The setter and the text pointer are captured by value because row and the loop's
        // references are gone when the slider moves.
        row.slider->SetOnChange([set = entry.set, value](int p) {
            set(SliderPositionVolume(p));
            Audio::Session::ApplyVolumes();
            value->SetText(FormatPercent(p));
        });
        valueTexts_[i] = row.value;
        sliders_[i] = row.slider;
    }
    OptionRow reverb = AddOptionRow(*frame->body, Engine::Text::LookupEngineText("Sound.Reverberation"));
    // The On and Off words are borrowed from the tutorial option's texts.
    reverbButtons_[0] = AddChoiceButton(reverb, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOn"),
                                        [this] { SetReverb(true); });
    reverbButtons_[1] = AddChoiceButton(reverb, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOff"),
                                        [this] { SetReverb(false); });
    OptionRow mode =
        AddOptionRow(*frame->body, Engine::Text::LookupMenuText("P_SoundsMenu", "Virtualization"));
    // A button's index equals the mode it sets (0 automatic, 1 on, 2 off); RefreshMarks relies on
    // this.
    virtualizationButtons_[0] = AddChoiceButton(mode, Engine::Text::LookupEngineText("Common.Auto"),
                                                [this] { SetVirtualization(0); });
    virtualizationButtons_[1] = AddChoiceButton(
        mode, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOn"), [this] { SetVirtualization(1); });
    virtualizationButtons_[2] =
        AddChoiceButton(mode, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOff"),
                        [this] { SetVirtualization(2); });
    AddOptionsFooter(
        *frame, SoundSections.title, [this] { Back(); }, [this] { ConfirmDefaults(); });
    RefreshMarks();
}

Sounds::~Sounds() = default;

void Sounds::CaptureSnapshot() {
    snapshot_ = CurrentSound();
}

// Volumes are compared exactly. A stored 0.803 shows as 80, and moving the slider away and back to
// 80 stores 0.805, which counts as a change.
bool Sounds::Changed() const {
    return !(CurrentSound() == snapshot_);
}

void Sounds::RefreshControls() {
    for (std::size_t i = 0; i < VolumeRows.size(); ++i) {
        sliders_[i]->SetValue(VolumeSliderPosition(VolumeRows[i].get()));
        valueTexts_[i]->SetText(FormatPercent(sliders_[i]->Value()));
    }
    RefreshMarks();
}

// Writes the stored volumes and not slider positions, so a value such as 0.803 comes back
// unrounded. The widgets are refreshed last because they read the settings.
void Sounds::ApplySnapshot() {
    Config::SetMusicVolume(snapshot_.music);
    Config::SetVoicesVolume(snapshot_.voices);
    Config::SetEffectsVolume(snapshot_.effects);
    Config::Settings& settings = Config::CurrentSettings();
    settings.sound.virtualizationMode = snapshot_.virtualization;
    settings.sound.reverbEnabled = snapshot_.reverb;
    Audio::Session::ApplyVolumes();
    RefreshControls();
}

// Full volume, automatic virtualization and reverb on. Nothing is written to the file here;
// ResetToDefaults saves afterwards.
void Sounds::ApplyDefaults() {
    for (const VolumeRow& row : VolumeRows)
        row.set(1.0f);
    Config::Settings& settings = Config::CurrentSettings();
    settings.sound.virtualizationMode = 0;
    settings.sound.reverbEnabled = true;
    Audio::Session::ApplyVolumes();
    RefreshControls();
}

void Sounds::SetReverb(bool on) {
    Config::CurrentSettings().sound.reverbEnabled = on;
    Audio::Session::ApplyVolumes();
    RefreshMarks();
}

void Sounds::SetVirtualization(std::int32_t mode) {
    Config::CurrentSettings().sound.virtualizationMode = mode;
    Audio::Session::ApplyVolumes();
    RefreshMarks();
}

// A mode outside 0 to 2 leaves the three virtualization buttons unmarked.
void Sounds::RefreshMarks() {
    const Config::SoundSettings& sound = Config::CurrentSettings().sound;
    reverbButtons_[0]->selected = sound.reverbEnabled ? 1 : 0;
    reverbButtons_[1]->selected = sound.reverbEnabled ? 0 : 1;
    for (std::size_t i = 0; i < virtualizationButtons_.size(); ++i)
        virtualizationButtons_[i]->selected =
            sound.virtualizationMode == static_cast<std::int32_t>(i) ? 1 : 0;
}

} // namespace Engine::UI
