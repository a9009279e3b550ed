// The Game options page (menu id 23): the slow-motion camera's insert frequency, the HUD layout and the
// tutorial, blood (second and third game) and end-of-combat cutscene (first game) switches of
// "settings.ini"'s [game]. Every change is stored at once; the ones the running game must know go to the
// scripts' menu controller as messages (2002 the frequency, 2006 tutorials, 3002 blood).
#pragma once

#include "menus/options/OptionsPattern.h"

#include <array>
#include <cstdint>
#include <string>

namespace Engine::UI {

class Button;
class Slider;
class Text;

struct GameOptionsSnapshot {
    std::int32_t insertFrequency = 2;
    std::int32_t hudLayout = 0;
    std::array<bool, 3> toggles{}; // one per toggle row; false for a row the game does not show
    bool operator==(const GameOptionsSnapshot&) const = default;
};

// The menu text of "P_GameOptions" naming a frequency: "IF_0" for 0 or less .. "IF_3" for 3 or more.
std::string InsertFrequencyText(int value);

class GameOptions : public OptionsPage {
public:
    struct ToggleRow {
        const char* label; // in "P_GameOptions", or an engine text
        const char* onKey;
        const char* offKey;
        int games; // 0 every game, 1 the second and third, 2 the first only
        bool (*get)();
        void (*set)(bool);
        void (*afterChange)(); // may be null
        bool engineLabel;
    };
    static const std::array<ToggleRow, 3> ToggleRows;
    // Whether the current game shows the row.
    static bool Shows(const ToggleRow& row);

    GameOptions();
    ~GameOptions() override;

    void CaptureSnapshot() override;
    void ApplySnapshot() override;
    // The slider and its text from the setting, then the marks.
    void RefreshFrequency();
    // The selected marks of the HUD and toggle buttons.
    void RefreshChoices();

    const GameOptionsSnapshot& Snapshot() const { return snapshot_; }

protected:
    bool Changed() const override;
    void ApplyDefaults() override;

private:
    void SetToggle(std::size_t row, bool on);
    void SetHudLayout(std::int32_t layout);

    GameOptionsSnapshot snapshot_;
    Text* frequencyText_ = nullptr;
    Slider* frequencySlider_ = nullptr;
    std::array<Button*, 2> hudButtons_{}; // pc, console
    std::array<std::array<Button*, 2>, 3> toggleButtons_{};
};

} // namespace Engine::UI
