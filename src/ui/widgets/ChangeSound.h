// The sounds of value and selection changes and of activations, each only with a ready audio session:
// a selector's or slider's value change takes the menu tick's focus-sound flag and plays the value-change
// cue in the first two games, the slot sound in the third; a selection move (navigation, a list's new
// selected entry) takes the flag and plays the focus sound in the first game, the slot sound in the
// others; an activation plays the activate sound in the first two games.
#pragma once

namespace Engine::UI {

void PlayValueChangeSound();
void PlaySelectionSound();
void PlayActivateSound();

} // namespace Engine::UI
