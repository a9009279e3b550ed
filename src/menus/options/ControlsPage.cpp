/*
 * Builds the controls page and applies its edits straight to the live settings and the live
 * binding map, so changes take effect before they are saved. A snapshot taken on opening, and
 * again after each complete save, is what "changed" is measured against and what discarding
 * returns to. The setters write a live value and then refresh the widgets from it. Bindings and
 * settings go to separate files, so one write can succeed while the other fails; bindingsWritten_
 * and settingsWritten_ remember which file then holds values that differ from the snapshot, and
 * discarding rewrites just those files.
 */
#include "menus/options/ControlsPage.h"

#include "ai/objects/MenuBridge.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "input/Rumble.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/options/OptionRows.h"
#include "menus/options/OptionsPattern.h"
#include "menus/options/SoundsPage.h"
#include "profiles/ProfileList.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/BindingList.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace Engine::UI {
namespace {

constexpr const char* ControlsPageSection = "P_ControlsMenu";
constexpr const char* ControlsBackSection = "ControlsBackConfrim";
constexpr const char* ControlsDefaultsSection = "GameSettingsDefaultConfirm";

constexpr float ControlsHeaderGap = 0.025f;
constexpr float ControlsTabsWidth = 0.2578125f;
constexpr float ControlsBodyGap = 0.025f;
constexpr float ControlsRowsGap = 0.0416667f;
constexpr float ControlsRowGap = 0.0166667f;
constexpr float ControlsContentGap = 0.01875f;
constexpr float ControlsRowLabelSize = 0.025f;
constexpr float ControlsSmallTextSize = 0.0208333f;
constexpr float ControlsValueWidth = 0.059375f;
constexpr float ControlsListWeight = 3.0f;
constexpr float ControlsRowsWeight = 2.0f;

Config::InputSettings& ControlsLiveInput() {
    return Config::CurrentSettings().input;
}

// The order is fixed: free look horizontal, free look vertical, navigation horizontal, navigation
// vertical. ControlsSetAxisFlags, the axes_ selectors and the snapshot rely on the same indexes.
std::array<std::int32_t, 4> ControlsAxisFlags(const Config::InputSettings& input) {
    return {input.freeLookHorizontalAxis, input.freeLookVerticalAxis, input.navigationHorizontalAxis,
            input.navigationVerticalAxis};
}

void ControlsSetAxisFlags(Config::InputSettings& input, const std::array<std::int32_t, 4>& flags) {
    input.freeLookHorizontalAxis = flags[0];
    input.freeLookVerticalAxis = flags[1];
    input.navigationHorizontalAxis = flags[2];
    input.navigationVerticalAxis = flags[3];
}

// 2000 carries the free-look vertical flag, 2001 the navigation horizontal one; always both, in order.
void ControlsAnnounceAxes() {
    const Config::InputSettings& input = ControlsLiveInput();
    AI::PostMenuControllerMessage(2000, input.freeLookVerticalAxis == 1 ? 1u : 0u);
    AI::PostMenuControllerMessage(2001, input.navigationHorizontalAxis == 1 ? 1u : 0u);
}

void ControlsAnnounceVibration() {
    AI::PostMenuControllerMessage(3002);
}

// Maps slider positions 0 to 100 linearly onto 0.5 to 2.0; position 50 gives 1.25.
float ControlsGamepadSensitivityOf(int position) {
    return static_cast<float>(position) * 1.5f / 100.0f + 0.5f;
}

// The inverse of ControlsGamepadSensitivityOf, rounded to a whole position, so a round trip can
// shift the value: 1.0 gives 33.33, shown as position 33, which maps back to 0.995. Values outside
// 0.5 to 2.0 are clamped before the cast; 3.0 would give 167 and becomes 100.
int ControlsGamepadSliderPosition(float sensitivity) {
    const double scaled = std::round((static_cast<double>(sensitivity) - 0.5) / 1.5 * 100.0);
    return static_cast<int>(std::clamp(scaled, 0.0, 100.0));
}

// Option 0 is normal and option 1 inverted, matching the stored flag, so a selector index can be
// written as the flag. Axes 0 and 1 are the free-look pair.
std::vector<std::string> ControlsAxisOptions(std::size_t axis) {
    if (axis < 2)
        return {Engine::Text::LookupMenuText(ControlsPageSection, "FLNormal"),
                Engine::Text::LookupMenuText(ControlsPageSection, "FLInverted")};
    return {Engine::Text::LookupMenuText(ControlsPageSection, "NavNormal"),
            Engine::Text::LookupMenuText(ControlsPageSection, "NavInverted")};
}

// A choice button of the options pages, centred.
Button* ControlsAddCentredChoice(Container& values, std::string label, std::function<void()> action) {
    OptionRow row{nullptr, nullptr, &values};
    Button* button = AddChoiceButton(row, std::move(label), std::move(action));
    button->alignment = 1;
    // The alignment is changed after the button was made, so its text has to be laid out again.
    button->UpdateTextLayout();
    return button;
}

Container* ControlsAddPanelColumn(Container& body, float weight, float gap) {
    Container* column = AddContainer(body.OwnChildren(), 0);
    const Size inset = MenuInset(8.0f);
    column->drawPanel = 1;
    column->insetX = inset.w;
    column->insetY = inset.h;
    column->spacing = gap;
    body.SetChildLayout(column, weight);
    return column;
}

} // namespace

Controls::Controls() {
    // Taken before any widget exists, so the snapshot holds the values the page was opened with.
    CaptureSnapshot();
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 1);

    frame->header->direction = 1;
    frame->header->spacing = ControlsHeaderGap;
    title_ = frame->SetTitle(Engine::Text::LookupMenuText(ControlsPageSection, "TitleKeyboard"));
    Container* tabs = AddContainer(frame->header->OwnChildren(), 1);
    tabs->spacing = ControlsHeaderGap;
    frame->header->SetChildLayout(tabs, 0.0f, {ControlsTabsWidth, 0.0f});
    gamepadTab_ = ControlsAddCentredChoice(*tabs, Engine::Text::LookupMenuText(ControlsPageSection, "Gamepad"),
                                   [this] { SelectTab(GamepadTab); });
    keyboardTab_ = ControlsAddCentredChoice(*tabs, Engine::Text::LookupMenuText(ControlsPageSection, "Keyboard"),
                                    [this] { SelectTab(KeyboardTab); });

    Container& body = *frame->body;
    body.spacing = ControlsBodyGap;
    body.crossAlignment = 3;
    Container* left = ControlsAddPanelColumn(body, ControlsListWeight, 0.0f);
    std::unique_ptr<BindingList> list = MakeBindingList(BindingListEntries());
    list->onRebind = [this](std::uint8_t action, std::uint64_t slot, const Input::Binding& binding) {
        OnBindingCaptured(action, slot, binding);
    };
    list->onClear = [this](std::uint8_t action, std::uint64_t slot) { OnBindingCleared(action, slot); };
    // The plain pointer is taken before the move hands ownership of the list to the left column;
    // the page goes on using it to set the list's device class and its rebuild flag.
    bindingList_ = list.get();
    left->OwnChildren().Add(std::move(list));

    Container* right = ControlsAddPanelColumn(body, ControlsRowsWeight, ControlsRowsGap);
    // The label starts empty because its text depends on the tab and the game; RefreshSensitivity
    // fills it through sensitivityLabel_.
    Container* sensitivity = AddRow(*right, std::string(), &sensitivityLabel_);
    sensitivitySlider_ = AddSlider(sensitivity->OwnChildren());
    // One slider serves both devices. Its position is always 0 to 100, and deviceTab_ decides
    // which setting it stands for.
    sensitivitySlider_->SetRange(0, 100);
    sensitivitySlider_->SetOnChange([this](int position) { MoveSlider(position); });
    sensitivityValue_ = AddText(sensitivity->OwnChildren(), std::string());
    sensitivityValue_->SetSize(ControlsSmallTextSize).SetAlignment(1);
    sensitivity->SetChildLayout(sensitivityValue_, 0.0f, {ControlsValueWidth, 0.0f});

    const char* const axisRows[2] = {"FreeLook", "Navigation"};
    for (std::size_t row = 0; row < 2; ++row) {
        Container* content = AddRow(*right, Engine::Text::LookupMenuText(ControlsPageSection, axisRows[row]));
        for (std::size_t column = 0; column < 2; ++column) {
            // Rows and columns follow the order of ControlsAxisFlags: row 1, column 0 is axis 2,
            // navigation horizontal.
            const std::size_t axis = row * 2 + column;
            Container* cell = AddContainer(content->OwnChildren(), 0);
            cell->spacing = ControlsRowGap;
            AddText(cell->OwnChildren(), Engine::Text::LookupEngineText(column == 0 ? "Controls.HorizontalAxis"
                                                                                    : "Controls.VerticalAxis"))
                ->SetSize(ControlsSmallTextSize)
                .SetAlignment(1);
            SelectorStyle style;
            style.textSize = ControlsSmallTextSize;
            const std::int32_t flag = ControlsAxisFlags(ControlsLiveInput())[axis];
            axes_[axis] = AddSelector(cell->OwnChildren(), style, ControlsAxisOptions(axis), flag == 1 ? 1 : 0);
            // The axis is captured by value, since the loop variable is gone when the selector
            // changes.
            axes_[axis]->SetOnChange([this, axis](std::uint64_t index) { SetAxis(axis, index); });
        }
    }

    Container* icons = AddRow(*right, Engine::Text::LookupEngineText("Controls.ControlIcons"));
    // AddRow returns the inner container for the buttons, not the row around it. The row is
    // therefore picked up as the column's last child, which works only before another row is
    // added. Hiding the whole row also hides its label.
    iconsRow_ = dynamic_cast<Container*>(right->OwnChildren()[right->OwnChildren().size() - 1]);
    // The button index is not the stored icon type: buttons 0, 1 and 2 store types 1, 0 and 2.
    // RefreshChoices must use the same pairing.
    icons_[0] = ControlsAddCentredChoice(*icons, Engine::Text::LookupEngineText("Controls.Xbox"), [this] { SetIcons(1); });
    icons_[1] =
        ControlsAddCentredChoice(*icons, Engine::Text::LookupEngineText("Controls.PlayStation"), [this] { SetIcons(0); });
    icons_[2] = ControlsAddCentredChoice(*icons, Engine::Text::LookupEngineText("Controls.Switch"), [this] { SetIcons(2); });

    Container* vibration = AddRow(*right, Engine::Text::LookupEngineText("Controls.Vibration"));
    vibrationRow_ = dynamic_cast<Container*>(right->OwnChildren()[right->OwnChildren().size() - 1]);
    vibration_[0] = ControlsAddCentredChoice(*vibration, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOn"),
                                     [this] { SetVibration(true); });
    vibration_[1] = ControlsAddCentredChoice(*vibration, Engine::Text::LookupMenuText("P_GameOptions", "TutorialsOff"),
                                     [this] { SetVibration(false); });

    AddOptionsFooter(
        *frame, ControlsPageSection, [this] { Back(); }, [this] { ConfirmDefaults(); });
    // Comes last because it touches the title, both tab buttons, the list, the slider and all the
    // choice rows, which must exist by then.
    ShowDeviceTab();
}

Controls::~Controls() = default;

// Makes a label with a content container after it and returns the content container, to which the
// caller adds its controls. labelText, when given, receives the label for texts that change later.
Container* Controls::AddRow(Container& column, std::string label, Text** labelText) {
    Container* row = AddContainer(column.OwnChildren(), 0);
    row->spacing = ControlsRowGap;
    Text* text = AddText(row->OwnChildren(), std::move(label));
    text->SetSize(ControlsRowLabelSize).SetAlignment(1);
    if (labelText)
        *labelText = text;
    Container* content = AddContainer(row->OwnChildren(), 1);
    content->spacing = ControlsContentGap;
    return content;
}

// Shows the sensitivity itself, not the slider position: position 0 reads "0.50" and position 100
// reads "2.00".
std::string Controls::FormatGamepadSensitivity(int position) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ControlsGamepadSensitivityOf(position)));
    return text;
}

void Controls::SelectTab(std::uint32_t tab) {
    if (tab == deviceTab_)
        return;
    // Must come before deviceTab_ changes: MoveSlider chooses the setting by the tab, so a drag
    // begun for the mouse could otherwise go on into the gamepad's sensitivity.
    sensitivitySlider_->CancelInteraction();
    deviceTab_ = tab;
    ShowDeviceTab();
}

void Controls::ShowDeviceTab() {
    const bool gamepad = deviceTab_ == GamepadTab;
    title_->SetText(Engine::Text::LookupMenuText(ControlsPageSection, gamepad ? "TitleGamepad" : "TitleKeyboard"));
    keyboardTab_->selected = gamepad ? 0 : 1;
    gamepadTab_->selected = gamepad ? 1 : 0;
    iconsRow_->SetVisible(gamepad);
    vibrationRow_->SetVisible(gamepad);
    // The list is touched only when its device really changes. Its interaction is cancelled before
    // the switch, so that nothing started for one device ends on the other.
    if (bindingList_->deviceClass != deviceTab_) {
        bindingList_->CancelInteraction();
        bindingList_->deviceClass = deviceTab_;
        bindingList_->dirty = true;
    }
    RefreshSensitivity();
}

// Shows the live sensitivity of the current tab and then refreshes the choices too, so this one
// call brings the whole right column up to date after a tab change, a restore or a reset.
void Controls::RefreshSensitivity() {
    const Config::InputSettings& input = ControlsLiveInput();
    int position = 0;
    if (deviceTab_ == GamepadTab) {
        sensitivityLabel_->SetText(Core::CurrentGame() == 0
                                       ? Engine::Text::LookupEngineText("Controls.GamepadSensitivity")
                                       : Engine::Text::LookupMenuText(ControlsPageSection, "GamepadSpeed"));
        position = ControlsGamepadSliderPosition(input.gamepadSensitivity);
        sensitivityValue_->SetText(FormatGamepadSensitivity(position));
    } else {
        sensitivityLabel_->SetText(Engine::Text::LookupMenuText(ControlsPageSection, "MouseSpeed"));
        position = VolumeSliderPosition(input.mouseSensitivity);
        sensitivityValue_->SetText(FormatPercent(position));
    }
    sensitivitySlider_->SetValue(position);
    RefreshChoices();
}

// Derives the selected marks from the live settings instead of toggling them, so buttons of one
// group cannot disagree. An icon type other than 0, 1 or 2 leaves all three icon buttons
// unselected, and an axis flag other than 1 shows as normal.
void Controls::RefreshChoices() {
    const Config::InputSettings& input = ControlsLiveInput();
    const std::array<std::int32_t, 4> flags = ControlsAxisFlags(input);
    for (std::size_t axis = 0; axis < axes_.size(); ++axis)
        axes_[axis]->SetOptions(ControlsAxisOptions(axis), flags[axis] == 1 ? 1 : 0);
    icons_[0]->selected = input.controllerIconsType == 1 ? 1 : 0;
    icons_[1]->selected = input.controllerIconsType == 0 ? 1 : 0;
    icons_[2]->selected = input.controllerIconsType == 2 ? 1 : 0;
    vibration_[0]->selected = input.vibrationEnabled ? 1 : 0;
    vibration_[1]->selected = input.vibrationEnabled ? 0 : 1;
}

// Writes the live setting of the shown device and updates only the value text; the slider already
// stands at the new position.
void Controls::MoveSlider(int position) {
    Config::InputSettings& input = ControlsLiveInput();
    if (deviceTab_ == GamepadTab) {
        input.gamepadSensitivity = ControlsGamepadSensitivityOf(position);
        sensitivityValue_->SetText(FormatGamepadSensitivity(position));
    } else {
        input.mouseSensitivity = SliderPositionVolume(position);
        sensitivityValue_->SetText(FormatPercent(position));
    }
}

void Controls::SetAxis(std::size_t axis, std::uint64_t index) {
    std::array<std::int32_t, 4> flags = ControlsAxisFlags(ControlsLiveInput());
    // The other three flags are read and written back unchanged, and any index other than 0 counts
    // as inverted.
    flags[axis] = index != 0 ? 1 : 0;
    ControlsSetAxisFlags(ControlsLiveInput(), flags);
    ControlsAnnounceAxes();
    RefreshChoices();
}

void Controls::SetIcons(std::int32_t type) {
    ControlsLiveInput().controllerIconsType = type;
    RefreshChoices();
}

void Controls::SetVibration(bool on) {
    ControlsLiveInput().vibrationEnabled = on;
    // The flag alone would not end a rumble that is already running, so it is stopped here.
    if (!on)
        Input::StopRumble();
    ControlsAnnounceVibration();
    RefreshChoices();
}

// Sets the baseline for BindingsChanged and SettingsChanged. Calling it while a file still lacks
// the live values would make the page treat unsaved changes as saved, so Save does so only after
// both writes succeed.
void Controls::CaptureSnapshot() {
    const Config::InputSettings& input = ControlsLiveInput();
    snapshot_.bindings = CaptureListedBindings();
    snapshot_.mouseSensitivity = input.mouseSensitivity;
    snapshot_.gamepadSensitivity = input.gamepadSensitivity;
    snapshot_.controllerIcons = input.controllerIconsType;
    snapshot_.axisFlags = ControlsAxisFlags(input);
    snapshot_.vibration = input.vibrationEnabled;
}

// Compares the stored values, not slider positions. If 1.0 was loaded and the slider is moved away
// and back to 33, the setting is 0.995 and counts as changed.
bool Controls::SettingsChanged() const {
    const Config::InputSettings& input = ControlsLiveInput();
    // != also holds when either side is NaN.
    return snapshot_.mouseSensitivity != input.mouseSensitivity ||
           snapshot_.gamepadSensitivity != input.gamepadSensitivity ||
           snapshot_.controllerIcons != input.controllerIconsType || snapshot_.axisFlags != ControlsAxisFlags(input) ||
           snapshot_.vibration != input.vibrationEnabled;
}

// Restores memory only; files already written with the discarded values are left to
// RewriteRestored. It repeats the side effects of SetAxis and SetVibration, because assigning the
// fields directly neither posts the messages nor stops the rumble.
void Controls::ApplySnapshot() {
    RestoreListedBindings(snapshot_.bindings);
    Config::InputSettings& input = ControlsLiveInput();
    input.mouseSensitivity = snapshot_.mouseSensitivity;
    input.gamepadSensitivity = snapshot_.gamepadSensitivity;
    input.controllerIconsType = snapshot_.controllerIcons;
    ControlsSetAxisFlags(input, snapshot_.axisFlags);
    ControlsAnnounceAxes();
    input.vibrationEnabled = snapshot_.vibration;
    if (!snapshot_.vibration)
        Input::StopRumble();
    ControlsAnnounceVibration();
    RefreshSensitivity();
    bindingList_->dirty = true;
}

void Controls::Back() {
    // Equal values are not enough to leave without a question. After a save that failed halfway,
    // the player may have set everything back by hand, yet one file still holds the changed
    // values; the two flags catch that case.
    if (!bindingsWritten_ && !settingsWritten_ && !BindingsChanged() && !SettingsChanged()) {
        Menu::PostBackAction();
        return;
    }
    std::vector<PopupChoice> choices;
    choices.push_back({Engine::Text::LookupMenuText(ControlsBackSection, "Yes"), [this] {
                           // The question is closed before saving, because Save may post a failure
                           // popup of its own.
                           Menu::PostClosePopup();
                           Save(true);
                       }});
    choices.push_back({Engine::Text::LookupMenuText(ControlsBackSection, "No"), [this] {
                           Menu::PostClosePopup();
                           ApplySnapshot();
                           // A file that already took the discarded values must be written again,
                           // and the page is then left only if that succeeds. With neither flag
                           // set, restoring memory is enough.
                           if (bindingsWritten_ || settingsWritten_)
                               RewriteRestored(true);
                           else
                               Menu::PostBackAction();
                       }});
    choices.push_back({Engine::Text::LookupMenuText(ControlsBackSection, "Cancel"), [] { Menu::PostClosePopup(); }});
    PostShowPopup(MakeChoicePopup(
        Engine::Text::FormatLocalized(Engine::Text::LookupMenuText(ControlsBackSection, "Text")), std::move(choices)));
}

bool Controls::WriteBindingsFile() const {
    // Nothing of the bindings would be lost: without this, changed settings could never be kept while no
    // profile is active.
    if (!Profiles::IsProfileActive() && !BindingsChanged())
        return true;
    // With changed bindings and no active profile this returns false, so Save reports a failure
    // instead of dropping the changes.
    return Menu::SaveActiveProfileBindings();
}

void Controls::Save(bool closeAfter) {
    // Both answers are taken before the writes and the new snapshot, since CaptureSnapshot would
    // turn them to false.
    const bool bindings = BindingsChanged();
    const bool settings = SettingsChanged();
    // Both files are tried even if the first write fails, so one failure does not keep the other
    // part from being saved.
    const bool bindingsOk = WriteBindingsFile();
    const bool settingsOk = Config::SaveSettings();
    // After a successful write the file holds the live values, so it differs from the snapshot
    // exactly when something had changed. A failed write leaves the flag as it was. If changed
    // bindings are written and the settings fail, bindingsWritten_ becomes true and a later
    // discard rewrites only the bindings.
    if (bindingsOk)
        bindingsWritten_ = bindings;
    if (settingsOk)
        settingsWritten_ = settings;
    if (!bindingsOk || !settingsOk) {
        ShowSaveFailure(closeAfter, false);
        return;
    }
    // From here on the saved values are the baseline and both files agree with it, so the flags
    // are cleared.
    CaptureSnapshot();
    bindingsWritten_ = false;
    settingsWritten_ = false;
    if (closeAfter)
        Menu::PostBackAction();
}

void Controls::Discard(bool closeAfter) {
    // Must come before the rewrite, which writes whatever is live at that moment.
    ApplySnapshot();
    if (bindingsWritten_ || settingsWritten_)
        RewriteRestored(closeAfter);
    else if (closeAfter)
        Menu::PostBackAction();
}

// Expects the snapshot to be live already. A file whose flag is unset needs no write and counts as
// done. Each flag is cleared as soon as its own write succeeds, so a retry repeats only the write
// that failed.
void Controls::RewriteRestored(bool closeAfter) {
    const bool bindingsOk = !bindingsWritten_ || WriteBindingsFile();
    const bool settingsOk = !settingsWritten_ || Config::SaveSettings();
    if (bindingsOk)
        bindingsWritten_ = false;
    if (settingsOk)
        settingsWritten_ = false;
    if (!bindingsOk || !settingsOk)
        ShowSaveFailure(closeAfter, true);
    else if (closeAfter)
        Menu::PostBackAction();
}

void Controls::ShowSaveFailure(bool closeAfter, bool restoring) {
    // Retry repeats the step that failed, with the same closeAfter, so a failure while leaving the
    // page still leaves it once the write works. The values are captured by copy because the popup
    // outlasts this call.
    std::function<void()> retry = [this, closeAfter, restoring] {
        Menu::PostClosePopup();
        if (restoring)
            RewriteRestored(closeAfter);
        else
            Save(closeAfter);
    };
    std::function<void()> discard;
    // While restoring, the old values are already live and there is nothing left to discard, so
    // the function stays empty.
    if (!restoring)
        discard = [this, closeAfter] {
            Menu::PostClosePopup();
            Discard(closeAfter);
        };
    PostShowPopup(MakeSettingsFailurePopup(restoring ? SettingsFailure::Restore : SettingsFailure::Save,
                                           ControlsBackSection, std::move(retry), std::move(discard)));
}

void Controls::ConfirmDefaults() {
    std::vector<PopupChoice> choices;
    // The popup is closed inside ResetToDefaults, unlike the "No" choice, which only closes it and
    // changes nothing.
    choices.push_back({Engine::Text::LookupMenuText(ControlsDefaultsSection, "Yes"), [this] { ResetToDefaults(); }});
    choices.push_back({Engine::Text::LookupMenuText(ControlsDefaultsSection, "No"), [] { Menu::PostClosePopup(); }});
    PostShowPopup(MakeChoicePopup(
        Engine::Text::FormatLocalized(Engine::Text::LookupMenuText(ControlsDefaultsSection, "Text")),
        std::move(choices)));
}

// Changes the live values and saves them at once. When the save succeeds, the defaults become the
// new snapshot, so Back can no longer bring the earlier values back; when it fails, the old
// snapshot is kept and can still be restored.
void Controls::ResetToDefaults() {
    ResetBindingsToDefaults();
    Config::InputSettings& input = ControlsLiveInput();
    ControlsSetAxisFlags(input, {0, 0, 0, 0});
    input.mouseSensitivity = 0.44f;
    input.gamepadSensitivity = 1.0f;
    input.controllerIconsType = 1;
    ControlsAnnounceAxes();
    input.vibrationEnabled = true;
    ControlsAnnounceVibration();
    RefreshSensitivity();
    bindingList_->dirty = true;
    // Posted before Save, so that it closes the question and not a failure popup that Save may
    // post. The page stays open in either case.
    Menu::PostClosePopup();
    Save(false);
}

} // namespace Engine::UI
