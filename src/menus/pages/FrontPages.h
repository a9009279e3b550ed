// The pages of the front end and of the scripts' requests that the page factory builds for their ids:
// the profile list (0), the new profile (1), the main menu (2), the new game (27), the special load (28),
// the tutorial (43), the message boxes (44, 45) and the script choice (46).
#pragma once

#include <memory>
#include <string>

namespace Engine::UI {
class Page;
}

namespace Engine::Menu {

// The page of one of those ids; null for any other. The tutorial takes its text.
std::unique_ptr<UI::Page> BuildFrontPage(int id, std::string& tutorialText);

} // namespace Engine::Menu
