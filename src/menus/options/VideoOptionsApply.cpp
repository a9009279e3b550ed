// The video page's keep, confirm and revert steps. Applying a record may fail when the running renderer
// cannot follow; the page then logs the reason, puts the baseline back and stays open instead of letting
// the error end the program.
#include "menus/options/VideoOptionsPage.h"

#include "core/Log.h"
#include "core/config/Displays.h"
#include "core/config/VideoSettings.h"
#include "menus/MenuCommands.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"

#include <stdexcept>

namespace Engine::UI {
namespace {

constexpr float VideoConfirmSeconds = 10.0f;
constexpr const char* VideoValidationSection = "VideoApplyValidation";

} // namespace

// Turns a runtime_error into a logged false; other exceptions still pass through. The record is
// taken by value, so the caller's own copy stays as it was. needsConfirmation may be null and is
// left untouched on failure.
bool VideoOptions::ApplyRecord(Config::VideoSettings record, bool* needsConfirmation) {
    try {
        const bool confirm = Config::ApplyVideoSettings(record);
        if (needsConfirmation)
            *needsConfirmation = confirm;
        return true;
    } catch (const std::runtime_error& error) {
        Log::ErrorFormatted("menu: unable to apply the video settings: %s", error.what());
        return false;
    }
}

bool VideoOptions::RestoreBaselineApplied() {
    const bool applied = ApplyRecord(baseline_);
    // Reread even when the apply failed, so that the controls show the record in force and not the
    // one asked for.
    pending_ = Config::CurrentVideoSettings();
    // The picture sliders preview their values without applying a record, so the preview has to be
    // undone separately.
    Config::ApplyGamma(pending_.gamma, pending_.contrast, pending_.brightness);
    RefreshControls();
    return applied;
}

void VideoOptions::RestoreBaseline() {
    RestoreBaselineApplied();
}

// A refused record ends here with the baseline restored: nothing is saved and the page stays open,
// whatever closeAfter says.
void VideoOptions::ApplyPending(bool closeAfter) {
    // Must be taken before the apply, since RevertApplied goes back to it when the page is to stay
    // open.
    previous_ = Config::CurrentVideoSettings();
    bool needsConfirmation = false;
    if (!ApplyRecord(pending_, &needsConfirmation)) {
        RestoreBaseline();
        return;
    }
    pending_ = Config::CurrentVideoSettings();
    RefreshControls();
    if (needsConfirmation)
        ConfirmApplied(closeAfter);
    else
        Save(closeAfter);
}

// Save is reached only through Yes. No and the countdown's end take the same path, so an
// unanswered question reverts after 10 seconds.
void VideoOptions::ConfirmApplied(bool closeAfter) {
    using Engine::Text::LookupMenuText;
    std::vector<PopupChoice> choices;
    choices.push_back({LookupMenuText(VideoValidationSection, "Yes"), [this, closeAfter] {
                           pending_ = Config::CurrentVideoSettings();
                           RefreshControls();
                           Menu::PostClosePopup();
                           Save(closeAfter);
                       }});
    choices.push_back(
        {LookupMenuText(VideoValidationSection, "No"), [this, closeAfter] { RevertApplied(closeAfter); }});
    PopupCountdown countdown;
    countdown.secondsLeft = VideoConfirmSeconds;
    countdown.pluralLine = LookupMenuText(VideoValidationSection, "Line4");
    countdown.singularLine = LookupMenuText(VideoValidationSection, "Line4S");
    countdown.expiry = [this, closeAfter] { RevertApplied(closeAfter); };
    PostShowPopup(
        std::make_unique<Popup>(Engine::Text::FormatLocalized(LookupMenuText(VideoValidationSection, "Text")),
                                std::move(choices), std::move(countdown), 0));
}

// When leaving, goes back to the baseline; when staying, to the record in force before the apply,
// with the baseline as the fallback if that is refused.
void VideoOptions::RevertApplied(bool closeAfter) {
    bool applied = true;
    if (closeAfter) {
        applied = RestoreBaselineApplied();
    } else if (ApplyRecord(previous_)) {
        pending_ = Config::CurrentVideoSettings();
        Config::ApplyGamma(pending_.gamma, pending_.contrast, pending_.brightness);
        RefreshControls();
    } else {
        applied = RestoreBaselineApplied();
    }
    Menu::PostClosePopup();
    // A revert the renderer refused leaves the page open, as every failed apply does.
    if (closeAfter && applied)
        Menu::PostBackAction();
}

void VideoOptions::Keep(bool closeAfter) {
    ApplyPending(closeAfter);
}

// Copies pending_, not the current record. The callers of Save in this class reread pending_ from
// the current record first, so the two agree by then.
void VideoOptions::CaptureSnapshot() {
    baseline_ = pending_;
}

void VideoOptions::ApplySnapshot() {
    RestoreBaseline();
}

// The second test catches a record that was applied but not saved: pending_ may match what is in
// force while both differ from the baseline.
bool VideoOptions::Changed() const {
    return pending_ != baseline_ || Config::CurrentVideoSettings() != baseline_;
}

// Fills pending_ only; the Keep that follows in ResetToDefaults applies it and refreshes the
// controls.
void VideoOptions::ApplyDefaults() {
    // Edits not applied yet are dropped; display, mode and size stay.
    pending_ = Config::CurrentVideoSettings();
    pending_.renderer = 0;
    // Derived from the size and display just copied, so it must come after pending_ is reset.
    pending_.fov = Config::DefaultFieldOfView(pending_.width, pending_.height);
    pending_.applyFovToCutscenes = Config::IsUltraWideDisplay(pending_.displayId);
    pending_.vsyncEnabled = true;
    pending_.smartBlurEnabled = true;
    // These rows depend on the game. Without a button the row was not built, and the setting keeps
    // its value.
    for (const Switch which : {SpeedKillBlur, Letterboxing, BrightnessEffect})
        if (switchButtons_[which][0])
            pending_.*SwitchField(which) = true;
    pending_.gamma = 100;
    pending_.contrast = 100;
    pending_.brightness = 100;
}

} // namespace Engine::UI
