#include "ui/TextDrawing.h"

namespace Engine::UI {

// Idle forms until the UI toolkit is built: there is no font, so no glyph is drawn.
void DrawText(const TextContext&, std::string_view, float, float, const TextStyle&, float) {}

} // namespace Engine::UI
