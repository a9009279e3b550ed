// The controls page (menu id 22): for the keyboard and mouse or for the gamepad, the binding list of the
// listed actions, the pointer or stick sensitivity, the inversion of the free-look and navigation axes,
// the controller icons and vibration. Every edit takes effect at once; the page keeps what it opened
// with (its snapshot). Leaving with changes asks; keeping them writes the active profile's
// "bindings.ini" and "settings.ini", and the two written flags remember a file that was written while
// the other failed, so that a later discard rewrites it from the snapshot.
#pragma once

#include "input/Bindings.h"
#include "menus/options/BindingEditor.h"
#include "ui/widgets/Page.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Engine::UI {

class BindingList;
class Button;
class Container;
class Selector;
class Slider;
class Text;

struct ControlsSnapshot {
    ListedBindings bindings; // every listed action, an empty list when it has no bindings
    float mouseSensitivity = 0.0f;
    float gamepadSensitivity = 0.0f;
    std::int32_t controllerIcons = 0; // 0 PlayStation, 1 Xbox, 2 Switch
    // free-look horizontal, free-look vertical, navigation horizontal, navigation vertical; 1 inverted
    std::array<std::int32_t, 4> axisFlags{};
    bool vibration = true;
};

class Controls : public Page {
public:
    static constexpr std::uint32_t KeyboardTab = 0;
    static constexpr std::uint32_t GamepadTab = 1;

    Controls();
    ~Controls() override;

    // Leaves at once when nothing changed and no file was written since the snapshot, else asks: Yes
    // saves and leaves, No restores (rewriting a written file) and leaves, Cancel stays.
    void Back() override;

    // The entries of the binding list: the listed actions with their names (action 8 only in the
    // second game).
    static std::vector<BindingListEntry> BindingListEntries();
    // "%.2f" of the stick sensitivity slider position n stores (n x 1.5 / 100 + 0.5).
    static std::string FormatGamepadSensitivity(int position);

    // A settings row of the right column: the label above a row of content; returns the content.
    Container* AddRow(Container& column, std::string label, Text** labelText = nullptr);
    // Title, tab marks, the gamepad-only rows and the list's device class for the shown tab.
    void ShowDeviceTab();
    // The sensitivity row's label, position and value text for the shown tab, then the choices.
    void RefreshSensitivity();
    // The axis selectors, icon and vibration marks from the live settings.
    void RefreshChoices();

    void CaptureSnapshot();
    bool SettingsChanged() const;
    bool BindingsChanged() const;
    // The snapshot back into the live bindings and settings, announced to the scripts and shown.
    void ApplySnapshot();
    // Writes both files; a failure shows the failure popup, success renews the snapshot.
    void Save(bool closeAfter);
    void Discard(bool closeAfter);
    // After a restore, rewrites the files a failed save had written.
    void RewriteRestored(bool closeAfter);
    void ShowSaveFailure(bool closeAfter, bool restoring);
    void ConfirmDefaults();
    void ResetToDefaults();

    // The binding list's callbacks and the replace question's Yes.
    void OnBindingCaptured(std::uint8_t action, std::uint64_t slot, const Input::Binding& binding);
    void OnBindingCleared(std::uint8_t action, std::uint64_t slot);
    void ReplaceBinding(std::uint8_t action, std::uint64_t slot, const Input::Binding& binding);

    // The tab buttons' action: nothing when the tab is shown already.
    void SelectTab(std::uint32_t tab);

    const ControlsSnapshot& Snapshot() const { return snapshot_; }
    std::uint32_t DeviceTab() const { return deviceTab_; }
    bool BindingsWritten() const { return bindingsWritten_; }
    bool SettingsWritten() const { return settingsWritten_; }
    BindingList* List() const { return bindingList_; }
    Slider* SensitivitySlider() const { return sensitivitySlider_; }
    Text* SensitivityValue() const { return sensitivityValue_; }
    Selector* AxisSelector(std::size_t axis) const { return axes_[axis]; }
    Container* IconsRow() const { return iconsRow_; }
    Container* VibrationRow() const { return vibrationRow_; }

private:
    void MoveSlider(int position);
    void SetAxis(std::size_t axis, std::uint64_t index);
    void SetIcons(std::int32_t type);
    void SetVibration(bool on);
    // The bindings file of a save or rewrite; without a profile, unchanged bindings count as written.
    bool WriteBindingsFile() const;

    ControlsSnapshot snapshot_;
    std::uint32_t deviceTab_ = KeyboardTab;
    bool bindingsWritten_ = false;
    bool settingsWritten_ = false;
    BindingList* bindingList_ = nullptr;
    Text* title_ = nullptr;
    Text* sensitivityLabel_ = nullptr;
    Text* sensitivityValue_ = nullptr;
    Slider* sensitivitySlider_ = nullptr;
    Button* keyboardTab_ = nullptr;
    Button* gamepadTab_ = nullptr;
    std::array<Selector*, 4> axes_{};
    std::array<Button*, 3> icons_{}; // Xbox, PlayStation, Switch
    Container* iconsRow_ = nullptr;
    std::array<Button*, 2> vibration_{}; // On, Off
    Container* vibrationRow_ = nullptr;
};

} // namespace Engine::UI
