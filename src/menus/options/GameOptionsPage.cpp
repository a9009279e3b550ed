/*
 * Builds an options page for the slow-motion insert frequency, the HUD layout and a table of
 * on/off rows, and keeps it in step with the live settings. The widget handlers write straight
 * into the current settings, and the marks and texts are then drawn again from what was stored. A
 * snapshot taken on opening is what the page compares with to detect changes and what it puts back
 * on a restore. The index of a toggle row in the table also addresses its snapshot value and its
 * button pair, and a row the current game does not show keeps null buttons.
 */
#include "menus/options/GameOptionsPage.h"

#include "ai/objects/MenuBridge.h"
#include "core/AppState.h"
#include "core/config/GameSettings.h"
#include "core/config/Settings.h"
#include "menus/options/OptionRows.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

namespace Engine::UI {
namespace {

constexpr OptionsSections GameSections{"P_GameOptions", "GameOptionsBackConfrim",
                                       "GameOptionsDefaultConfirm"};
constexpr std::int32_t FrequencyMessage = 2002;
constexpr std::int32_t DefaultFrequency = 2;

// Reads the live settings into a comparable value, used both to take the snapshot and to test
// against it.
GameOptionsSnapshot CurrentGameOptions() {
    const Config::GameSettings& game = Config::CurrentSettings().game;
    GameOptionsSnapshot snapshot;
    snapshot.insertFrequency = game.slowMotionCameraFrequency;
    snapshot.hudLayout = game.hudLayout;
    for (std::size_t i = 0; i < GameOptions::ToggleRows.size(); ++i) {
        const GameOptions::ToggleRow& row = GameOptions::ToggleRows[i];
        // The getter runs only for a shown row. A hidden one always reads false, so it can never
        // count as a change.
        snapshot.toggles[i] = GameOptions::Shows(row) && row.get();
    }
    return snapshot;
}

// The frequency stored and announced to the scripts.
void StoreFrequency(std::int32_t value) {
    Config::CurrentSettings().game.slowMotionCameraFrequency = value;
    AI::PostMenuControllerMessage(FrequencyMessage, static_cast<std::uint32_t>(value));
}

} // namespace

// The order is fixed by position: an entry, its snapshot toggle and its buttons share one index,
// so a new row also needs both arrays enlarged. The last entry borrows the tutorials' on and off
// texts, takes its label from the engine texts and has no function to run after a change.
const std::array<GameOptions::ToggleRow, 3> GameOptions::ToggleRows{{
    {"Tutorials", "TutorialsOn", "TutorialsOff", 0, &Config::TutorialsEnabled, &Config::SetTutorialsEnabled,
     &AI::NotifyTutorialsChanged, false},
    {"Blood", "BloodOn", "BloodOff", 1, &Config::BloodEnabled, &Config::SetBloodEnabled,
     &AI::NotifyBloodChanged, false},
    {"Game.TovrinCombatEndCutscene", "TutorialsOn", "TutorialsOff", 2,
     &Config::TovrinCombatEndCutsceneEnabled, &Config::SetTovrinCombatEndCutsceneEnabled, nullptr, true},
}};

std::string InsertFrequencyText(int value) {
    const char* key = value <= 0 ? "IF_0" : value == 1 ? "IF_1" : value == 2 ? "IF_2" : "IF_3";
    return Engine::Text::LookupMenuText("P_GameOptions", key);
}

// Game 0 is the first one. There Tutorials (0) and the cutscene row (2) show; in a later game
// Tutorials and Blood (1) do, so two of the three rows appear in either case.
bool GameOptions::Shows(const ToggleRow& row) {
    const bool first = Core::CurrentGame() == 0;
    return row.games == 0 || (row.games == 1 && !first) || (row.games == 2 && first);
}

GameOptions::GameOptions() : OptionsPage(GameSections) {
    CaptureSnapshot();
    MenuFrame* frame = AddOptionsFrame(Widgets(), GameSections.title);
    OptionSliderRow frequency =
        AddOptionSliderRow(*frame->body, Engine::Text::LookupMenuText("P_GameOptions", "InsertFrequency"));
    frequencyText_ = frequency.value;
    frequencySlider_ = frequency.slider;
    frequencySlider_->SetRange(0, 3);
    frequencySlider_->SetValue(Config::CurrentSettings().game.slowMotionCameraFrequency);
    frequencyText_->SetText(InsertFrequencyText(frequencySlider_->Value()));
    Text* text = frequencyText_;
    // Attached after the starting position is set, so filling the slider cannot run this handler.
    // It holds the text widget's pointer by value because the local variable is gone when the
    // handler runs.
    frequencySlider_->SetOnChange([text](int p) {
        StoreFrequency(p);
        text->SetText(InsertFrequencyText(p));
    });
    for (std::size_t i = 0; i < ToggleRows.size(); ++i) {
        const ToggleRow& entry = ToggleRows[i];
        // The skipped row's buttons stay null, which RefreshChoices relies on to pass over it.
        if (!Shows(entry))
            continue;
        OptionRow row = AddOptionRow(
            *frame->body, entry.engineLabel ? Engine::Text::LookupEngineText(entry.label)
                                            : Engine::Text::LookupMenuText("P_GameOptions", entry.label));
        toggleButtons_[i][0] =
            AddChoiceButton(row, Engine::Text::LookupMenuText("P_GameOptions", entry.onKey),
                            [this, i] { SetToggle(i, true); });
        toggleButtons_[i][1] =
            AddChoiceButton(row, Engine::Text::LookupMenuText("P_GameOptions", entry.offKey),
                            [this, i] { SetToggle(i, false); });
    }
    OptionRow hud = AddOptionRow(*frame->body, Engine::Text::LookupEngineText("Game.HudLayout"));
    hudButtons_[0] =
        AddChoiceButton(hud, Engine::Text::LookupEngineText("Game.HudLayoutPC"), [this] { SetHudLayout(0); });
    hudButtons_[1] = AddChoiceButton(hud, Engine::Text::LookupEngineText("Game.HudLayoutConsole"),
                                     [this] { SetHudLayout(1); });
    AddOptionsFooter(
        *frame, GameSections.title, [this] { Back(); }, [this] { ConfirmDefaults(); });
    // Comes last because it writes to the HUD buttons without a null test.
    RefreshChoices();
}

GameOptions::~GameOptions() = default;

void GameOptions::CaptureSnapshot() {
    snapshot_ = CurrentGameOptions();
}

// Compares values, not edits: switching a row off and on again leaves the page unchanged.
bool GameOptions::Changed() const {
    return !(CurrentGameOptions() == snapshot_);
}

// Marks one button of each pair. A stored layout other than 1 is shown as the PC one.
void GameOptions::RefreshChoices() {
    const bool console = Config::CurrentSettings().game.hudLayout == 1;
    hudButtons_[0]->selected = console ? 0 : 1;
    hudButtons_[1]->selected = console ? 1 : 0;
    for (std::size_t i = 0; i < ToggleRows.size(); ++i) {
        // Both buttons of a row are made together, so testing the first covers the second.
        if (!toggleButtons_[i][0])
            continue;
        const bool on = ToggleRows[i].get();
        toggleButtons_[i][0]->selected = on ? 1 : 0;
        toggleButtons_[i][1]->selected = on ? 0 : 1;
    }
}

void GameOptions::RefreshFrequency() {
    frequencySlider_->SetValue(Config::CurrentSettings().game.slowMotionCameraFrequency);
    // The text is taken from the slider's own value, so the two agree on what is shown.
    frequencyText_->SetText(InsertFrequencyText(frequencySlider_->Value()));
    RefreshChoices();
}

void GameOptions::ApplySnapshot() {
    Config::CurrentSettings().game.hudLayout = snapshot_.hudLayout == 1 ? 1 : 0;
    StoreFrequency(snapshot_.insertFrequency);
    for (std::size_t i = 0; i < ToggleRows.size(); ++i) {
        const ToggleRow& row = ToggleRows[i];
        // The snapshot holds false for a hidden row whatever its setting was, so writing it back
        // would switch off an option this game does not offer.
        if (!Shows(row))
            continue;
        row.set(snapshot_.toggles[i]);
        if (row.afterChange)
            row.afterChange();
    }
    // Must follow the stores, since the widgets are filled from the settings.
    RefreshFrequency();
}

// PC layout, frequency 2 and every shown toggle on. The snapshot is left alone here, so the new
// values still compare as changes against it.
void GameOptions::ApplyDefaults() {
    Config::CurrentSettings().game.hudLayout = 0;
    StoreFrequency(DefaultFrequency);
    for (const ToggleRow& row : ToggleRows) {
        if (!Shows(row))
            continue;
        row.set(true);
        if (row.afterChange)
            row.afterChange();
    }
    RefreshFrequency();
}

void GameOptions::SetToggle(std::size_t row, bool on) {
    const ToggleRow& entry = ToggleRows[row];
    // Stored before the notification, which takes no argument and so cannot carry the new value
    // itself.
    entry.set(on);
    if (entry.afterChange)
        entry.afterChange();
    RefreshChoices();
}

void GameOptions::SetHudLayout(std::int32_t layout) {
    Config::CurrentSettings().game.hudLayout = layout;
    RefreshChoices();
}

} // namespace Engine::UI
