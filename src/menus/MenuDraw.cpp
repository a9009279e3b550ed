#include "menus/MenuDraw.h"

#include "ui/gametext/TutorialTexts.h"
#include "ui/subtitles/SubtitleDrawing.h"

namespace Engine::Menu {

void Draw(Render::UIFrame& frame) {
    UI::DrawCapturedTutorialTexts(frame);
    Subtitles::Draw(frame);
}

} // namespace Engine::Menu
