// The game frame's redraw of the world texts captured into slot 1: each in the tutorial font set, fitted
// to its captured box (enlarged by "text_size"), with a drop shadow, over the text backdrop. Main thread.
#pragma once

#include "core/UIFrame.h"

namespace Engine::UI {

void DrawCapturedTutorialTexts(Render::UIFrame& frame);

} // namespace Engine::UI
