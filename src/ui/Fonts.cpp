#include "ui/Fonts.h"

// Idle forms until the subtitle drawing is built: no subtitle font is loaded.
namespace Engine::Subtitles {
void ReloadFont() {}
void DestroyFonts() {}
} // namespace Engine::Subtitles
