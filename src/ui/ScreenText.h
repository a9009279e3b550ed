// The scripts' on-screen texts (20 slots) and their styles.
#pragma once

namespace Engine::Text::ScreenText {

void Clear();
void ResetStyles();
// The screen-text fade level (1.0: fully shown).
float& Fade();

} // namespace Engine::Text::ScreenText
