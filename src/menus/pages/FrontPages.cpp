/*
 * Maps a menu id to a newly built page: either a page class of its own or a plain page around a
 * list of widgets. Script pages are built with the token of the request pending at that moment.
 */
#include "menus/pages/FrontPages.h"

#include "menus/Menus.h"
#include "menus/PageFactory.h"
#include "menus/ScriptMenus.h"
#include "menus/pages/MainMenu.h"
#include "menus/pages/ProfilePages.h"
#include "menus/pages/StartPages.h"
#include "menus/pages/TutorialPages.h"

#include <utility>

namespace Engine::Menu {
namespace {

// The token of the pending script request; 0 when none is pending.
std::uint32_t PendingToken() {
    const ScriptRequest& requests = ScriptRequests();
    return requests.pending ? requests.token : 0;
}

} // namespace

std::unique_ptr<UI::Page> BuildFrontPage(int id, std::string& tutorialText) {
    switch (id) {
    case 0:
        return std::make_unique<UI::ProfileSelection>();
    case 1:
        return std::make_unique<UI::NewProfile>();
    case MainMenuId: {
        // The builder fills a list passed by reference; its result is moved into the page, which
        // outlives this local.
        UI::ChildList widgets;
        return MakePlainPage(std::move(BuildMainMenu(widgets)));
    }
    case 27: {
        UI::ChildList widgets;
        return MakePlainPage(std::move(BuildStartNewGame(widgets)));
    }
    case 28:
        return std::make_unique<UI::SpecialLoad>();
    case TutorialId:
        // Moves the caller's string away, so its content is used up here; the other ids leave it
        // untouched.
        return std::make_unique<UI::Tutorial>(BuildTutorialBody(std::move(tutorialText)));
    case 44:
    case 45:
        return MakePlainPage(BuildMessageBox(id, PendingToken()));
    case 46:
        return MakePlainPage(BuildScriptChoicePopup(ScriptRequests().message, PendingToken()));
    default:
        return nullptr;
    }
}

} // namespace Engine::Menu
