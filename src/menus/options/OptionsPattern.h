// The behaviour every options page shares: the page keeps the settings it edits as they were at opening
// (its snapshot); Back leaves at once when nothing differs, else asks whether to keep the changes; keeping
// them writes "settings.ini", and a failed write offers Retry, Discard and Cancel; "DefaultSettings" asks
// before putting the page's settings back to their defaults and saving.
#pragma once

#include "ui/widgets/Page.h"
#include "ui/widgets/Popup.h"

#include <functional>
#include <memory>

namespace Engine::UI {

// The menu-text sections of one page's questions.
struct OptionsSections {
    const char* title = "";    // the frame's title, "Back" and "DefaultSettings"
    const char* back = "";     // the Back question, also the "Cancel" of the failure popup
    const char* defaults = ""; // the defaults question
};

// What a failed write offers: Retry, Discard (only after a failed save) and Cancel. The restore form
// ("SettingsRestoreFailed.Text") belongs to pages that rewrite files after a discard.
enum class SettingsFailure { Save, Restore };
std::unique_ptr<Popup> MakeSettingsFailurePopup(SettingsFailure kind, const char* cancelSection,
                                                std::function<void()> retry, std::function<void()> discard);

// Posts the show-popup command.
void PostShowPopup(std::unique_ptr<Popup> popup);

class OptionsPage : public Page {
public:
    explicit OptionsPage(const OptionsSections& sections);

    // Leaves at once when nothing changed, else asks: Yes saves and leaves, No restores and leaves,
    // Cancel stays.
    void Back() override;
    // Writes "settings.ini"; on success a new snapshot (and Back when closeAfter) and true, on failure the
    // failure popup and false.
    bool Save(bool closeAfter);
    // Asks before ResetToDefaults.
    void ConfirmDefaults();
    // The page's defaults in force and shown, the question closed, then a save; the page stays.
    virtual void ResetToDefaults();

    // Read the current settings into the snapshot.
    virtual void CaptureSnapshot() = 0;
    // Put the snapshot back into the settings, apply it and refresh the widgets.
    virtual void ApplySnapshot() = 0;

protected:
    // Whether the current settings differ from the snapshot.
    virtual bool Changed() const = 0;
    // Put the page's settings to their defaults, apply them and refresh the widgets.
    virtual void ApplyDefaults() = 0;
    // Keeps the changes (the Back question's Yes, the defaults): Save; the video page applies its pending
    // record first.
    virtual void Keep(bool closeAfter);

    const OptionsSections& Sections() const { return sections_; }

private:
    OptionsSections sections_;
};

} // namespace Engine::UI
