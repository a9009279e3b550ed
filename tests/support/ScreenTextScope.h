// The scripts' screen texts and the map screen record for one test: it keeps the slots, the groups, the
// effects, the opacity, shifts, frame offset and suspension it found, and the map screen record, and puts
// them back when it ends (a world script that opens the map screen shows a text over it).
//
//   ScreenTextScope texts;
//   RunTheWorldScript();   // may leave slots in use
#pragma once

#include "core/NavMap.h"
#include "ui/ScreenText.h"
#include "ui/ScreenTextState.h"

#include <array>

namespace Karnwick::Testing {

class ScreenTextScope {
public:
    ScreenTextScope();
    ~ScreenTextScope();
    ScreenTextScope(const ScreenTextScope&) = delete;
    ScreenTextScope& operator=(const ScreenTextScope&) = delete;

private:
    std::array<Engine::Text::ScreenTextSlot, Engine::Text::ScreenText::SlotCount> slots_;
    std::array<Engine::Text::ScreenTextGroup, Engine::Text::ScreenTextGroupCount> groups_;
    std::array<Engine::Text::ScreenTextEffect, Engine::Text::ScreenTextEffectCount> effects_;
    Engine::Text::ScreenText::ScreenTextState state_;
    Engine::Core::MapScreen mapScreen_;
};

} // namespace Karnwick::Testing
