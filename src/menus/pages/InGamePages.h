// The pages shown while a game runs: the in-game menu (menu id 12), which pauses play and offers
// continuing, the options, the combo list, the second game's navigation map, leaving a race and quitting
// to the main menu; and the game-over page (menu id 14) with Retry and Quit.
#pragma once

#include "ui/widgets/ChildList.h"
#include "ui/widgets/Page.h"

#include <memory>

namespace Engine::UI {

class InGameMenu : public Page {
public:
    using Page::Page;
    // A fresh cancel press or the gamepad's Start button resumes the game.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
};

class GameOver : public Page {
public:
    using Page::Page;
    // The first two games keep the game-over sound going on slot 23 at every update.
    void Update(const FrameState& frame) override;
};

} // namespace Engine::UI

namespace Engine::Menu {

void BuildInGameMenu(UI::ChildList& widgets);
void BuildGameOver(UI::ChildList& widgets);

// The pages of menu ids 12 and 14.
std::unique_ptr<UI::Page> MakeInGameMenuPage();
std::unique_ptr<UI::Page> MakeGameOverPage();

// The race entry's text source: true while the race runs alone (no peer), which shows the way back to
// the map selection instead of the lobby.
bool SoloRaceRunning();

} // namespace Engine::Menu
