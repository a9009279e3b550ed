/*
 * Copies the shared screen text data and the map screen record on construction and assigns the
 * copies back on destruction; it clears nothing, so a test starts from whatever it finds.
 */
#include "support/ScreenTextScope.h"

namespace Karnwick::Testing {

ScreenTextScope::ScreenTextScope()
    : slots_(Engine::Text::ScreenText::Slots()), groups_(Engine::Text::ScreenTextGroups()),
      effects_(Engine::Text::ScreenTextEffects()), state_(Engine::Text::ScreenText::State()),
      mapScreen_(Engine::Core::MapScreenRecord()) {}

ScreenTextScope::~ScreenTextScope() {
    Engine::Text::ScreenText::Slots() = slots_;
    Engine::Text::ScreenTextGroups() = groups_;
    Engine::Text::ScreenTextEffects() = effects_;
    Engine::Text::ScreenText::State() = state_;
    Engine::Core::MapScreenRecord() = mapScreen_;
}

} // namespace Karnwick::Testing
