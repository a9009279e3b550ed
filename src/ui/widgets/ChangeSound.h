// The sound of a value change of a selector or a slider: with a ready audio session it takes the menu
// tick's focus-sound flag and plays the value-change cue in the first two games, the slot sound in the
// third.
#pragma once

namespace Engine::UI {

void PlayValueChangeSound();

} // namespace Engine::UI
