#include "menus/MenuCommands.h"

namespace Engine::Menu {

void PostBackAction() {}

} // namespace Engine::Menu
