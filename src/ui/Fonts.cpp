#include "ui/Fonts.h"

// Idle forms until the UI toolkit is built: no font is loaded.
namespace Engine::Text {
void ReleaseMenuFonts() {}
} // namespace Engine::Text

namespace Engine::Subtitles {
void ReloadFont() {}
void DestroyFonts() {}
} // namespace Engine::Subtitles
