// The Video options page (menu id 24): renderer, display, window mode, resolution, field of view, vertical
// sync, the smart-blur and per-game post-effect switches, and brightness, gamma and contrast of
// "settings.ini"'s [video]. Unlike the other options pages it edits a pending record and applies it only
// when the player keeps the changes; a change of display or renderer must then be confirmed within 10
// seconds or is reverted. Brightness, gamma and contrast are previewed at once through the gamma ramp.
#pragma once

#include "core/config/Settings.h"
#include "menus/options/OptionsPattern.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Engine::UI {

class Button;
class Container;
class Selector;
class Slider;
class Text;

// value / 100 printed with "%.2f" ("1.00" for 100).
std::string FormatHundredths(int value);
// "<width>x<height>".
std::string FormatResolution(int width, int height);

class VideoOptions : public OptionsPage {
public:
    // The on/off rows of the page, in their order.
    enum Switch : std::size_t {
        FovInCutscenes,
        VSync,
        SmartBlur,
        SpeedKillBlur,
        Letterboxing,
        BrightnessEffect
    };
    static constexpr std::size_t SwitchCount = 6;

    VideoOptions();
    ~VideoOptions() override;

    // Applies the pending record; a display or renderer change asks for confirmation, anything else is
    // saved at once. A failing apply is logged, the baseline restored, and the page stays.
    void ApplyPending(bool closeAfter);
    // The 10 s question over an applied display or renderer change: Yes saves, No or the timeout reverts.
    void ConfirmApplied(bool closeAfter);
    // Back to the baseline when leaving, else to the settings before the last apply.
    void RevertApplied(bool closeAfter);
    // The baseline applied again and shown.
    void RestoreBaseline();
    // The sizes offered for the pending display and mode; pickLargest takes the largest when the pending
    // size is not among them.
    void RebuildResolutionList(bool pickLargest);
    // Every control from the pending record.
    void RefreshControls();
    // Row visibility, the resolution and field-of-view sliders and texts and the mode marks; refill puts
    // the display names into the selector.
    void RefreshLayout(bool refill);
    // The brightness, gamma and contrast value texts.
    void RefreshPictureTexts();
    // The display names in the display list's order.
    static std::vector<std::string> DisplayNames();

    void CaptureSnapshot() override;
    void ApplySnapshot() override;

    const Config::VideoSettings& Pending() const { return pending_; }
    const Config::VideoSettings& Baseline() const { return baseline_; }
    const std::vector<std::pair<int, int>>& Resolutions() const { return resolutions_; }
    int SelectedResolution() const { return selectedResolution_; }

protected:
    bool Changed() const override;
    void ApplyDefaults() override;
    void Keep(bool closeAfter) override;

private:
    struct PictureRow {
        Container* row = nullptr;
        Slider* slider = nullptr;
        Text* value = nullptr;
    };

    // Applies a copy of the record; false (logged) when the renderer could not follow.
    bool ApplyRecord(Config::VideoSettings record, bool* needsConfirmation = nullptr);
    // RestoreBaseline's work; false when the baseline could not be applied.
    bool RestoreBaselineApplied();
    // The record's field that the switch row sets.
    static bool Config::VideoSettings::*SwitchField(Switch which);
    void BuildSwitchRow(Container& body, Switch which, std::string label, std::string on, std::string off);
    void SetSwitch(Switch which, bool on);
    void RefreshSwitchMarks();
    void RefreshRendererMarks();
    void SetPicture(std::int32_t Config::VideoSettings::*member, int value);

    Config::VideoSettings pending_;
    Config::VideoSettings baseline_;
    Config::VideoSettings previous_;
    std::vector<std::pair<int, int>> resolutions_;
    std::uint32_t selectedDisplay_ = 0;
    int selectedResolution_ = -1;

    Selector* display_ = nullptr;
    std::array<Button*, 2> rendererButtons_{}; // Vulkan, Direct3D 9
    std::array<Button*, 3> modeButtons_{};     // fullscreen, borderless, windowed
    std::array<std::array<Button*, 2>, SwitchCount> switchButtons_{};
    Container* resolutionRow_ = nullptr;
    Slider* resolutionSlider_ = nullptr;
    Text* resolutionText_ = nullptr;
    Slider* fovSlider_ = nullptr;
    Text* fovText_ = nullptr;
    PictureRow brightness_;
    PictureRow gamma_;
    PictureRow contrast_;
};

} // namespace Engine::UI
