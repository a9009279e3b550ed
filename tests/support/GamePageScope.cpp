/*
 * Saves the global state that the game's pages read, resets it to a plain starting point for the
 * test and puts the saved values back in the destructor. The free functions serve the same tests
 * from both ends: some make the input events, the others walk a widget tree and pick out the
 * visible buttons and texts.
 */
#include "support/GamePageScope.h"

#include "ai/natives/gamestate/PlayerForm.h"
#include "menus/MenuCommands.h"
#include "profiles/RaceRecords.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Drawable.h"
#include "ui/widgets/Text.h"

#include <map>
#include <utility>

namespace Karnwick::Testing {
namespace {

// Goes depth first, a parent before its children, and appends to the one list through the whole
// recursion. A null or invisible widget ends its branch, so a visible button under a hidden panel
// is not found. A match is still searched for further matches below it.
template <class Widget> void Collect(const Engine::UI::ChildList& list, std::vector<Widget*>& out) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        Engine::UI::Drawable* widget = list[i];
        if (widget == nullptr || !widget->IsVisible())
            continue;
        if (auto* found = dynamic_cast<Widget*>(widget))
            out.push_back(found);
        if (const Engine::UI::ChildList* children = widget->Children())
            Collect(*children, out);
    }
}

} // namespace

GamePageScope::GamePageScope(int game)
    : texts_(game), controller_(std::move(Engine::Menu::Controller())),
      playerForm_(Engine::AI::Natives::PlayerForm()),
      raceHooks_(Engine::Multiplayer::ActiveRaceHooks()), races_(Engine::Profiles::ChariotRacesAvailable),
      maps_(Engine::Profiles::MultiplayerMapsPresent) {
    // The move in the initialiser list leaves the global controller in an unspecified state, so a
    // fresh one is assigned before the test uses it.
    Engine::Menu::Controller() = Engine::Menu::ControllerState{};
    Engine::AI::Natives::PlayerForm() = 0;
    Engine::Multiplayer::ActiveRaceHooks() = nullptr;
    Engine::Profiles::ChariotRacesAvailable = false;
    Engine::Profiles::MultiplayerMapsPresent = false;
}

GamePageScope::~GamePageScope() {
    Engine::Menu::Controller() = std::move(controller_);
    Engine::AI::Natives::PlayerForm() = playerForm_;
    Engine::Multiplayer::ActiveRaceHooks() = raceHooks_;
    Engine::Profiles::ChariotRacesAvailable = races_;
    Engine::Profiles::MultiplayerMapsPresent = maps_;
}

// Builds a whole new index, so texts of an earlier call do not remain. Names are looked up by
// hash; when a section and key pair occurs twice, the later text wins.
void GamePageScope::SetMenuTexts(std::initializer_list<MenuTextEntry> entries) {
    std::map<Engine::Text::MenuTextKey, std::string> table;
    for (const MenuTextEntry& e : entries)
        table[{Engine::Text::MenuTextNameHash(e.section), Engine::Text::MenuTextNameHash(e.key)}] = std::string(e.text);
    Engine::Text::MenuTexts().iniTexts = Engine::Text::MenuTextIndex<std::string>(std::move(table));
}

std::vector<std::string> GamePageScope::TakeCommands() {
    std::vector<std::string> out;
    // A command of kind 3 whose first number is 7 reads "3:7". Clearing the queue afterwards makes
    // the next call return just the commands queued since.
    for (const Engine::Menu::Command& command : Engine::Menu::Controller().commands)
        out.push_back(std::to_string(static_cast<int>(command.kind)) + ":" + std::to_string(command.first));
    Engine::Menu::Controller().commands.clear();
    return out;
}

Engine::Platform::Event KeyPress(int scancode, bool repeat) {
    Engine::Platform::Event event;
    event.kind = Engine::Platform::EventKind::KeyDown;
    event.scancode = scancode;
    event.repeat = repeat;
    return event;
}

Engine::Platform::Event PadButtonPress(int button, std::int32_t pad) {
    Engine::Platform::Event event;
    event.kind = Engine::Platform::EventKind::GamepadButtonDown;
    event.gamepadButton = button;
    event.joystickId = pad;
    return event;
}

std::vector<Engine::UI::Button*> ButtonsOf(const Engine::UI::ChildList& list) {
    std::vector<Engine::UI::Button*> out;
    Collect(list, out);
    return out;
}

std::vector<Engine::UI::Text*> TextsOf(const Engine::UI::ChildList& list) {
    std::vector<Engine::UI::Text*> out;
    Collect(list, out);
    return out;
}

std::vector<std::string> LabelsOf(const std::vector<Engine::UI::Button*>& buttons) {
    std::vector<std::string> out;
    for (const Engine::UI::Button* button : buttons)
        out.push_back(button->Label());
    return out;
}

// Collects the buttons anew for each call, so a button hidden since the last call is no longer
// found.
Engine::UI::Button* ButtonLabelled(const Engine::UI::ChildList& list, std::string_view label) {
    for (Engine::UI::Button* button : ButtonsOf(list))
        if (button->Label() == label)
            return button;
    return nullptr;
}

} // namespace Karnwick::Testing
