#include "menus/MenuDraw.h"

namespace Engine::Menu {

void Draw(Render::UIFrame&) {}

} // namespace Engine::Menu
