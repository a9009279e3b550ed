// The third game's chariot race page (menu id 29): the three races side by side with the player's best
// Normal and Hardcore times, a race chosen with the pointer, the keys or the left stick, then a mode,
// which starts the race through the menu command LoadMap. Built afresh each time the id opens; without
// the race content in the main archive the page is empty.
#pragma once

#include "ui/widgets/Page.h"

#include <array>
#include <cstdint>

namespace Engine::UI {

class Button;
class Container;

class ChariotRaces : public Page {
public:
    ChariotRaces();
    ~ChariotRaces() override;

    // Shows each column's times, or its mode buttons while its race is chosen; while any race is chosen
    // no race picture is reached by direction.
    void Refresh();
    // With no race chosen posts the back action; with one chosen returns to the race choice, the focus on
    // that race's picture.
    void Back() override;
    // Window focus loss and gamepad removal forget the stick; then the page's own handling.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // The open gamepad's left stick moves the focus like the d-pad, once per push beyond 16000 (the push
    // counts again after the stick went back below 8000); other events as the page navigates them.
    bool Navigate(const Platform::Event& event, Point& pointer) override;

    bool RaceChosen() const { return raceChosen_; }
    unsigned SelectedRace() const { return selectedRace_; }

private:
    struct Column {
        Button* image = nullptr;
        Container* times = nullptr;
        Container* modes = nullptr;
        Button* normal = nullptr;
    };

    void ChooseRace(unsigned race);
    void ForgetStick();

    std::array<Column, 3> columns_{};
    unsigned selectedRace_ = 0;
    bool raceChosen_ = false;
    std::int16_t stickX_ = 0;
    std::int16_t stickY_ = 0;
    bool stickLatched_ = false;
};

} // namespace Engine::UI
