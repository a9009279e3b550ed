#include "ui/ScreenText.h"

namespace Engine::Text::ScreenText {

// Idle forms until the UI toolkit is built: no slot is ever shown.
void Clear() {}

void ResetStyles() {}

float& Fade() {
    static float fade = 1.0f;
    return fade;
}

} // namespace Engine::Text::ScreenText
