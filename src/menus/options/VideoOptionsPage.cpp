/*
 * Builds the video page and keeps its controls in step with pending_, a working copy of the video
 * settings. A control edits pending_ and refreshes what depends on it; the record takes effect
 * when Keep applies it, except for the picture sliders, which preview at once. Changing the
 * display or the mode first rebuilds the resolution list, then the layout, because RefreshLayout
 * reads the list and the indices that RebuildResolutionList sets. RefreshControls runs that
 * sequence for the whole page, both at the end of construction and after a record is applied or
 * reverted.
 */
#include "menus/options/VideoOptionsPage.h"

#include "core/AppState.h"
#include "core/config/Displays.h"
#include "core/config/VideoSettings.h"
#include "menus/options/OptionRows.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Engine::UI {
namespace {

constexpr OptionsSections VideoSections{"P_VideoMenu", "VideoBackConfrim", "VideoDefaultConfirm"};
// Stored for slider position 80, the lowest one; it rounds back to 80.
constexpr float VideoNarrowestFov = 80.21409f;
constexpr int VideoFovMinimum = 80;
constexpr int VideoFovMaximum = 110;
constexpr float VideoSelectorTextSize = 0.0208333f;

// Which game shows the switch row (-1 every game).
constexpr std::array<int, VideoOptions::SwitchCount> VideoSwitchGame{-1, -1, -1, 2, 0, 2};
// A forgotten last entry here would be a null member pointer, which must not be used to reach a
// field.
constexpr std::array<bool Config::VideoSettings::*, VideoOptions::SwitchCount> VideoSwitchFields{
    &Config::VideoSettings::applyFovToCutscenes, &Config::VideoSettings::vsyncEnabled,
    &Config::VideoSettings::smartBlurEnabled,    &Config::VideoSettings::speedKillBlurEnabled,
    &Config::VideoSettings::letterboxingEnabled, &Config::VideoSettings::brightnessEffectEnabled,
};

bool VideoGameShowsSwitch(std::size_t which) {
    return VideoSwitchGame[which] < 0 || VideoSwitchGame[which] == Core::CurrentGame();
}

// Line pitch of the body as a fraction of 480: 27 gives 0.05625.
float VideoRowPitch() {
    switch (Core::CurrentGame()) {
    case 0:
        return 27.0f / 480.0f;
    case 1:
        return 29.0f / 480.0f;
    default:
        return 26.0f / 480.0f;
    }
}

// Hides a row, ending what the player was doing in it first.
void ShowVideoRow(Container* row, bool shown) {
    if (row)
        row->SetVisible(shown);
}

// Switch rows that the current game does not show leave their buttons null, and RefreshSwitchMarks
// still passes them in. The two buttons of a pair are made together, so testing the first is
// enough.
void MarkVideoPair(const std::array<Button*, 2>& buttons, bool first) {
    if (!buttons[0])
        return;
    buttons[0]->selected = first ? 1 : 0;
    buttons[1]->selected = first ? 0 : 1;
}

} // namespace

// Shows a value kept in hundredths: 125 gives "1.25". The longest int result, "-21474836.48", fits
// the buffer.
std::string FormatHundredths(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value) / 100.0);
    return text;
}

// 1920 and 1080 give "1920x1080". Two ints of full length, the x and the end mark take 24
// characters, so the text is not cut.
std::string FormatResolution(int width, int height) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", width, height);
    return text;
}

// baseline_ is initialised from pending_, so pending_ has to be declared before it in the class.
// The rows are built without most of their values; the RefreshControls at the end fills them in.
VideoOptions::VideoOptions()
    : OptionsPage(VideoSections), pending_(Config::CurrentVideoSettings()), baseline_(pending_),
      previous_(Config::DefaultVideoSettings()) {
    using Engine::Text::LookupEngineText;
    using Engine::Text::LookupMenuText;
    const bool first = Core::CurrentGame() == 0;
    MenuFrame* frame = AddOptionsFrame(Widgets(), VideoSections.title);
    Container& body = *frame->body;
    body.linePitch = VideoRowPitch();

    OptionRow renderer = AddOptionRow(body, LookupEngineText("Video.Renderer"));
    // The id is both the button index and the stored renderer: 0 is Vulkan, 1 is DirectX 9.
    for (std::uint32_t id = 0; id < 2; ++id)
        rendererButtons_[id] = AddChoiceButton(
            renderer, LookupEngineText(id == 0 ? "Video.Vulkan" : "Video.DirectX9"), [this, id] {
                pending_.renderer = id;
                RefreshRendererMarks();
            });

    OptionRow display = AddOptionRow(body, LookupEngineText("Video.Display"));
    SelectorStyle style;
    style.textSize = VideoSelectorTextSize;
    // Starts without options; the first RefreshLayout(true) supplies the display names.
    display_ = AddSelector(display.values->OwnChildren(), style, {}, 0);
    display_->SetOnChange([this](std::uint64_t index) {
        const std::vector<Config::Display>& displays = Config::Displays();
        // The index refers to the list as it is now, so it is checked again here. Picking the
        // display already chosen does nothing, which leaves the chosen size alone.
        if (index >= displays.size() || displays[index].id == pending_.displayId)
            return;
        pending_.displayId = displays[index].id;
        // If the new display lacks the current size, its largest one is taken.
        RebuildResolutionList(true);
        // False leaves the selector's options as they are while its own callback is running.
        RefreshLayout(false);
    });

    OptionRow mode = AddOptionRow(body, LookupEngineText("Video.Mode"));
    // Display order, not numeric order: buttons 0, 1 and 2 stand for modes 1, 2 and 0.
    // RefreshLayout marks the buttons by the same pairing.
    constexpr std::array<std::pair<const char*, std::int32_t>, 3> Modes{
        {{"Video.Fullscreen", 1}, {"Video.Borderless", 2}, {"Video.Windowed", 0}}};
    for (std::size_t i = 0; i < Modes.size(); ++i)
        modeButtons_[i] =
            AddChoiceButton(mode, LookupEngineText(Modes[i].first), [this, value = Modes[i].second] {
                if (value == pending_.displayMode)
                    return;
                pending_.displayMode = value;
                // Only fullscreen insists on a listed size. Going to windowed keeps a size that is
                // not in the list, and the row then shows the "Video.NotSet" text.
                RebuildResolutionList(value == 1);
                RefreshLayout(false);
            });

    OptionSliderRow resolution = AddOptionSliderRow(body, LookupMenuText("P_VideoMenu", "Resolution"));
    resolutionRow_ = resolution.row;
    resolutionSlider_ = resolution.slider;
    resolutionText_ = resolution.value;
    resolutionSlider_->SetOnChange([this](int p) {
        // The position indexes resolutions_, so one outside the list is ignored.
        if (p < 0 || static_cast<std::size_t>(p) >= resolutions_.size())
            return;
        selectedResolution_ = p;
        pending_.width = resolutions_[static_cast<std::size_t>(p)].first;
        pending_.height = resolutions_[static_cast<std::size_t>(p)].second;
        resolutionText_->SetText(FormatResolution(pending_.width, pending_.height));
    });

    OptionSliderRow fov = AddOptionSliderRow(body, LookupEngineText("Video.FOV"));
    fovSlider_ = fov.slider;
    fovText_ = fov.value;
    fovSlider_->SetRange(VideoFovMinimum, VideoFovMaximum);
    fovSlider_->SetOnChange([this](int p) {
        // Position 80 becomes 80.21409 and shows as 80.2; position 95 stays 95.0.
        pending_.fov = std::max(static_cast<float>(p), VideoNarrowestFov);
        RefreshLayout(false);
    });

    BuildSwitchRow(body, FovInCutscenes, LookupEngineText("Video.ApplyFOVToCutscenes"),
                   LookupMenuText("VideoDefaultConfirm", "Yes"), LookupMenuText("VideoDefaultConfirm", "No"));
    BuildSwitchRow(body, VSync, LookupMenuText("P_VideoMenu", "VSync"),
                   LookupMenuText("P_VideoMenu", "VSync2"), LookupMenuText("P_VideoMenu", "VSync1"));
    const std::string blurOn = LookupMenuText("P_VideoAdvanced", "SmartBlurOn");
    const std::string blurOff = LookupMenuText("P_VideoAdvanced", "SmartBlurOff");
    BuildSwitchRow(body, SmartBlur, LookupMenuText("P_VideoAdvanced", "SmartBlur"), blurOn, blurOff);
    BuildSwitchRow(body, SpeedKillBlur, LookupEngineText("Video.SpeedKillBlur"), blurOn, blurOff);
    BuildSwitchRow(body, Letterboxing, LookupEngineText("Video.Letterboxing"), blurOn, blurOff);
    BuildSwitchRow(body, BrightnessEffect, LookupEngineText("Video.BrightnessEffect"), blurOn, blurOff);

    // Captures by reference, which is fine because it is called only inside this constructor. The
    // callback it installs outlives the constructor and therefore copies this and the member
    // pointer.
    const auto pictureRow = [&](std::string label, int maximum, std::int32_t Config::VideoSettings::*member) {
        OptionSliderRow row = AddOptionSliderRow(body, std::move(label));
        row.slider->SetRange(0, maximum);
        row.slider->SetOnChange([this, member](int p) { SetPicture(member, p); });
        return PictureRow{row.row, row.slider, row.value};
    };
    // The three picture values are kept in hundredths: brightness and contrast run from 0.00 to
    // 2.00, gamma from 0.00 to 1.00.
    brightness_ =
        pictureRow(first ? LookupEngineText("Video.Brightness") : LookupMenuText("P_VideoMenu", "Brightness"),
                   200, &Config::VideoSettings::brightness);
    gamma_ = pictureRow(LookupMenuText("P_VideoMenu", "Gamma"), 100, &Config::VideoSettings::gamma);
    contrast_ =
        pictureRow(first ? LookupEngineText("Video.Contrast") : LookupMenuText("P_VideoMenu", "Contrast"),
                   200, &Config::VideoSettings::contrast);

    AddOptionsFooter(
        *frame, VideoSections.title, [this] { Back(); }, [this] { ConfirmDefaults(); });
    RefreshControls();
}

VideoOptions::~VideoOptions() = default;

// For a switch the current game does not show, returns without a row; the null buttons then tell
// MarkVideoPair and ApplyDefaults that the row is absent.
void VideoOptions::BuildSwitchRow(Container& body, Switch which, std::string label, std::string on,
                                  std::string off) {
    if (!VideoGameShowsSwitch(which))
        return;
    OptionRow row = AddOptionRow(body, std::move(label));
    switchButtons_[which][0] = AddChoiceButton(row, std::move(on), [this, which] { SetSwitch(which, true); });
    switchButtons_[which][1] =
        AddChoiceButton(row, std::move(off), [this, which] { SetSwitch(which, false); });
}

// Gives ApplyDefaults, which is defined in another source file, access to the table that is local
// to this one.
bool Config::VideoSettings::*VideoOptions::SwitchField(Switch which) {
    return VideoSwitchFields[which];
}

void VideoOptions::SetSwitch(Switch which, bool on) {
    pending_.*VideoSwitchFields[which] = on;
    MarkVideoPair(switchButtons_[which], on);
}

void VideoOptions::RefreshSwitchMarks() {
    for (std::size_t i = 0; i < SwitchCount; ++i)
        MarkVideoPair(switchButtons_[i], pending_.*VideoSwitchFields[i]);
}

void VideoOptions::RefreshRendererMarks() {
    MarkVideoPair(rendererButtons_, pending_.renderer == 0);
}

// Unlike the other controls, takes effect at once, so that the player sees the picture change
// while dragging. Leaving without keeping must therefore restore the gamma as well, which
// RestoreBaselineApplied does.
void VideoOptions::SetPicture(std::int32_t Config::VideoSettings::*member, int value) {
    pending_.*member = value;
    Config::ApplyGamma(pending_.gamma, pending_.contrast, pending_.brightness);
    RefreshPictureTexts();
}

// Keeps the order of Config::Displays(), because the selector's index is used directly as an index
// into that list.
std::vector<std::string> VideoOptions::DisplayNames() {
    std::vector<std::string> names;
    for (const Config::Display& display : Config::Displays())
        names.push_back(display.name);
    return names;
}

// Works out selectedDisplay_, resolutions_ and selectedResolution_ from pending_, and may correct
// pending_ on the way. An index of -1 means that the pending size is not in the list; pickLargest
// replaces such a size instead.
void VideoOptions::RebuildResolutionList(bool pickLargest) {
    const std::vector<Config::Display>& displays = Config::Displays();
    selectedDisplay_ = 0;
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (displays[i].id == pending_.displayId) {
            selectedDisplay_ = static_cast<std::uint32_t>(i);
            break;
        }
    // If the pending display is no longer connected, the first one takes its place.
    if (!displays.empty())
        pending_.displayId = displays[selectedDisplay_].id;

    resolutions_.clear();
    if (pending_.displayMode == 2) {
        // Borderless covers the desktop: its size is the only one (the query logs its own failure).
        if (const auto desktop = Config::DesktopResolution(pending_.displayId)) {
            pending_.width = desktop->width;
            pending_.height = desktop->height;
        }
        // When the desktop query fails, the pending size stands in, so the list still has one
        // entry.
        resolutions_.emplace_back(pending_.width, pending_.height);
        selectedResolution_ = 0;
        return;
    }
    if (!displays.empty())
        for (const Config::ModeSize& size : displays[selectedDisplay_].sizes)
            resolutions_.emplace_back(size.width, size.height);
    // Pairs sort by width, then height, so 1280x1024 comes before 1920x1080 and the last entry is
    // the widest. unique removes only neighbouring duplicates and needs this order.
    std::sort(resolutions_.begin(), resolutions_.end());
    resolutions_.erase(std::unique(resolutions_.begin(), resolutions_.end()), resolutions_.end());
    // With no known sizes the pending one becomes the sole entry, so the search below finds it.
    if (resolutions_.empty())
        resolutions_.emplace_back(pending_.width, pending_.height);
    const auto found =
        std::find(resolutions_.begin(), resolutions_.end(), std::pair{pending_.width, pending_.height});
    selectedResolution_ = found == resolutions_.end() ? -1 : static_cast<int>(found - resolutions_.begin());
    if (selectedResolution_ < 0 && pickLargest) {
        selectedResolution_ = static_cast<int>(resolutions_.size()) - 1;
        pending_.width = resolutions_.back().first;
        pending_.height = resolutions_.back().second;
    }
}

// Expects RebuildResolutionList to have run after a change of display or mode. refill reloads the
// display names and is needed only when the selector itself may be out of date.
void VideoOptions::RefreshLayout(bool refill) {
    using Engine::Text::LookupEngineText;
    if (refill)
        display_->SetOptions(DisplayNames(), selectedDisplay_);
    const std::int32_t mode = pending_.displayMode;
    // The picture rows are shown in fullscreen (mode 1) only.
    for (const PictureRow* row : {&brightness_, &gamma_, &contrast_})
        ShowVideoRow(row->row, mode == 1);

    const int last = static_cast<int>(resolutions_.size()) - 1;
    resolutionSlider_->SetRange(std::min(last, 0), std::max(last, 0));
    // A size missing from the list puts the slider at 0, while the text below says that none is
    // set.
    resolutionSlider_->SetValue(std::max(selectedResolution_, 0));
    resolutionSlider_->CancelInteraction();
    // With a single size there is nothing to choose; borderless uses the desktop's size.
    resolutionSlider_->SetEnabled(mode != 2 && resolutions_.size() >= 2);
    if (selectedResolution_ < 0)
        resolutionText_->SetText(LookupEngineText("Video.NotSet"));
    else {
        const auto& size = resolutions_[static_cast<std::size_t>(selectedResolution_)];
        resolutionText_->SetText(FormatResolution(size.first, size.second));
    }

    // The slider holds whole degrees and the text one decimal: 80.21409 puts the slider at 80 and
    // shows 80.2.
    fovSlider_->SetValue(static_cast<int>(std::lround(pending_.fov)));
    char fov[32];
    std::snprintf(fov, sizeof fov, "%.1f", static_cast<double>(pending_.fov));
    fovText_->SetText(fov);

    modeButtons_[0]->selected = mode == 1 ? 1 : 0;
    modeButtons_[1]->selected = mode == 2 ? 1 : 0;
    modeButtons_[2]->selected = mode == 0 ? 1 : 0;
    ShowVideoRow(resolutionRow_, mode != 2);
}

void VideoOptions::RefreshPictureTexts() {
    brightness_.value->SetText(FormatHundredths(pending_.brightness));
    gamma_.value->SetText(FormatHundredths(pending_.gamma));
    contrast_.value->SetText(FormatHundredths(pending_.contrast));
}

// The list is rebuilt first, since RefreshLayout reads it. Passing false keeps a refresh from
// swapping an unlisted size for the largest one.
void VideoOptions::RefreshControls() {
    RebuildResolutionList(false);
    RefreshRendererMarks();
    RefreshLayout(true);
    brightness_.slider->SetValue(pending_.brightness);
    gamma_.slider->SetValue(pending_.gamma);
    contrast_.slider->SetValue(pending_.contrast);
    RefreshPictureTexts();
    RefreshSwitchMarks();
}

} // namespace Engine::UI
