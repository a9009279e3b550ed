// The Language page (menu id 26): the text language, the voice pack, the subtitle display and speaker
// names, the text size and the text backdrop's opacity. The text language is never pending: a change is
// loaded, written to "settings.ini" with whatever else is pending and shown at once (the page is built
// again in the new texts). The other rows follow the options pattern with the game options' questions.
#pragma once

#include "menus/options/OptionsPattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::UI {

class Button;
class Selector;
class Slider;
class Text;

struct LanguageSnapshot {
    std::string voicePack;
    bool subtitlesEnabled = true;
    std::int32_t subtitleMode = 0; // 0 full, 1 cutscenes only
    bool speakerNames = true;
    std::int32_t textSize = 100;    // percent
    std::int32_t textBackdrop = 40; // percent
    bool operator==(const LanguageSnapshot&) const = default;
};

class LanguageOptions : public OptionsPage {
public:
    // The text sizes the slider offers, in percent, at positions 0..5.
    static constexpr std::array<std::int32_t, 6> TextSizeSteps{75, 90, 100, 115, 130, 150};

    LanguageOptions();
    ~LanguageOptions() override;

    void CaptureSnapshot() override;
    // Puts the snapshot back (the text language excepted).
    void ApplySnapshot() override;
    // The settings of s in force (voice pack reloaded, subtitle change announced), then the widgets.
    void ApplySnapshot(const LanguageSnapshot& s);
    // The defaults, the game's default text language when the page offers the text language, the
    // question closed, a save, and the page built again when the language switched and the save held.
    void ResetToDefaults() override;

    // Subtitles off (no mode: the mode is kept), full (0) or cutscenes only (1); an on/off change is
    // announced to the scripts' menu controller in the second and third game.
    void SetSubtitleDisplay(std::optional<std::int32_t> mode);
    // The selected marks of the subtitle and speaker rows.
    void RefreshChoices();
    // Loads text language i, saves and builds the page again when both held; i past the list: nothing.
    void SelectTextLanguage(std::uint64_t i);
    // Stores and loads voice pack i; i past the list: nothing.
    static void SelectVoice(std::uint64_t i);

    // The step nearest to "text_size" (a tie to the lower one).
    static int TextSizeStep();
    // Step i's percent ("115%").
    static std::string FormatTextSize(int step);
    // "TutorialsOff" for position 0, else p x 10 percent.
    static std::string FormatBackdrop(int position);
    // What the selectors show: each text language's and voice pack's name, escapes decoded.
    static std::vector<std::string> TextLanguageNames();
    static std::vector<std::string> VoicePackNames();
    // The selected voice pack's index, 0 when there is none.
    static std::size_t SelectedVoicePackIndex();

    const LanguageSnapshot& Snapshot() const { return snapshot_; }
    Selector* TextLanguageSelector() const { return textLanguageSelector_; }
    Selector* VoiceSelector() const { return voiceSelector_; }

protected:
    bool Changed() const override;
    void ApplyDefaults() override;

private:
    LanguageSnapshot snapshot_;
    Selector* textLanguageSelector_ = nullptr;
    Selector* voiceSelector_ = nullptr;
    std::array<Button*, 3> subtitleButtons_{}; // off, full, cutscenes only
    std::array<Button*, 2> speakerButtons_{};  // on, off
    Slider* textSizeSlider_ = nullptr;
    Text* textSizeValue_ = nullptr;
    Slider* backdropSlider_ = nullptr;
    Text* backdropValue_ = nullptr;
};

} // namespace Engine::UI
