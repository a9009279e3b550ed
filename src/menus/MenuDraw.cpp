#include "menus/MenuDraw.h"

#include "ui/subtitles/SubtitleDrawing.h"

namespace Engine::Menu {

void Draw(Render::UIFrame& frame) {
    Subtitles::Draw(frame);
}

} // namespace Engine::Menu
