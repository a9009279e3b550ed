// The page factory: each menu id 0..46 names a page, built fresh whenever it opens and destroyed when it
// is replaced or closed. Pages not built yet are plain pages that show their id.
#pragma once

#include "ui/widgets/ChildList.h"

#include <memory>

namespace Engine::UI {
class Page;
}

namespace Engine::Menu {

// The page of the controller's current id; none above 46 or when the id's condition fails (3-9 the
// multiplayer maps, 8 and 9 also a race session, 10 and 17 the game resource loader, 11 and 20 their
// request token, 29 the Chariot Races).
std::unique_ptr<UI::Page> BuildPage();
// 11, 15, 18, 19, 20, 44, 45, 46: pages that answer a script request.
bool IsScriptMenuId(int id);
// A page owning the widgets.
std::unique_ptr<UI::Page> MakePlainPage(UI::ChildList widgets);

// Tests count builds and destructions: a builder installed replaces the pages of every id whose
// condition holds (null restores the factory's); returns the previous one.
using PageBuilder = std::unique_ptr<UI::Page> (*)(int id);
PageBuilder SetPageBuilderForTesting(PageBuilder builder);

} // namespace Engine::Menu
