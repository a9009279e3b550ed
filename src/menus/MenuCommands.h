// The menu commands that pages post.
#pragma once

namespace Engine::Menu {

// Posts the back action (a command of kind 0 with action 0): with no overlay open it reopens the previous
// menu of the menu-id stack. The command queue does not exist yet, so nothing is posted.
void PostBackAction();

} // namespace Engine::Menu
