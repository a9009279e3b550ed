#include "menus/PageFactory.h"

#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "menus/ScriptMenus.h"
#include "menus/options/ControlsPage.h"
#include "menus/options/GameOptionsPage.h"
#include "menus/options/LanguagePage.h"
#include "menus/options/OptionsRoot.h"
#include "menus/options/SoundsPage.h"
#include "menus/options/VideoOptionsPage.h"
#include "menus/pages/ComboList.h"
#include "menus/pages/Credits.h"
#include "menus/pages/ExtraFeatures.h"
#include "menus/pages/Gallery.h"
#include "menus/pages/InGamePages.h"
#include "menus/pages/LoadSavedGamePage.h"
#include "menus/pages/SaveGamePage.h"
#include "menus/pages/FrontPages.h"
#include "multiplayer/Session.h"
#include "multiplayer/pages/ChariotRaces.h"
#include "multiplayer/pages/MultiplayerMenu.h"
#include "multiplayer/pages/MultiplayerResult.h"
#include "multiplayer/pages/RaceResult.h"
#include "profiles/RaceRecords.h"
#include "profiles/SaveSlots.h"
#include "resources/GameResourceLoader.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Text.h"

#include <string>
#include <utility>

namespace Engine::Menu {
namespace {

// While null, BuildPage uses its own pages.
PageBuilder installedBuilder = nullptr;

constexpr int InvalidDataStatus = 4;
constexpr int ReadOnlyStatus = 2;

// The message page of a failed load (11) or save (20): its section by the saves' last status.
std::unique_ptr<UI::Page> FailureMessagePage(std::uint32_t& token, bool load) {
    // A load with status 4 takes LoadFailed_InvalidData and with any other status
    // LoadFailed_ReadFailed; a save with status 2 takes SaveFailed_ReadOnly, otherwise
    // SaveFailed_WriteFailed. The status is read when the page is built, so it must still be that
    // of the failed operation.
    const char* section =
        load ? (Saves::SaveStatus == InvalidDataStatus ? "LoadFailed_InvalidData" : "LoadFailed_ReadFailed")
             : (Saves::SaveStatus == ReadOnlyStatus ? "SaveFailed_ReadOnly" : "SaveFailed_WriteFailed");
    return BuildScriptMessagePage(token, Text::FormatLocalized(Text::LookupMenuText(section, "Text")),
                                  Text::LookupMenuText(section, "OK"));
}

// A page not built yet: its id (the tutorial: its text).
std::unique_ptr<UI::Page> StandInPage(int id, std::string label) {
    UI::ChildList widgets;
    // With an empty label the id itself is shown, so id 27 would read "27".
    UI::AddText(widgets, label.empty() ? std::to_string(id) : std::move(label));
    return MakePlainPage(std::move(widgets));
}

// Ids without a condition of their own fall to the range check, so -1 and 47 get no page while 0
// and 46 do.
bool ConditionHolds(int id) {
    switch (id) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        return Profiles::MultiplayerMapsPresent;
    case 8:
    case 9:
        // The session is created by this check, before any page exists, and not at all when the
        // maps are absent.
        return Profiles::MultiplayerMapsPresent && Multiplayer::CreateSession();
    case 10:
    case 17:
        return Resource::GameResourceLoader::Instance() != nullptr;
    case 29:
        return Profiles::ChariotRacesAvailable;
    default:
        return id >= 0 && id <= LastMenuId;
    }
}

} // namespace

bool IsScriptMenuId(int id) {
    switch (id) {
    case 11:
    case 15:
    case 18:
    case 19:
    case 20:
    case 44:
    case 45:
    case 46:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<UI::Page> MakePlainPage(UI::ChildList widgets) {
    return std::make_unique<UI::Page>(std::move(widgets));
}

std::unique_ptr<UI::Page> BuildPage() {
    ControllerState& c = Controller();
    const int id = c.currentId;
    // Must come first: a refused id raises no marker and leaves the tutorial text in the
    // controller.
    if (!ConditionHolds(id))
        return nullptr;
    // Raised ahead of the installed builder, so these two ids raise it under tests as well.
    if (id == 15 || id == 16)
        RaiseMenuMarker();
    std::string tutorialText;
    // The exchange empties the controller's text, so one text serves one build and cannot show up
    // again in a later tutorial.
    if (id == TutorialId)
        tutorialText = std::exchange(c.tutorialText, {});
    // Ids 11 and 20 are settled before the installed builder is asked, so their pages depend on
    // their tokens even while a builder is installed.
    if (id == 11)
        return FailureMessagePage(c.loadFailedToken, true);
    if (id == 20)
        return FailureMessagePage(c.saveFailedToken, false);
    if (installedBuilder)
        return installedBuilder(id);
    switch (id) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return std::make_unique<UI::MultiplayerMenu>(id);
    case 10:
        return std::make_unique<UI::LoadSavedGame>(Resource::GameResourceLoader::Instance());
    case 15: {
        UI::ChildList widgets;
        BuildRaceResult(widgets);
        return MakePlainPage(std::move(widgets));
    }
    case 16:
        return std::make_unique<UI::MultiplayerResult>();
    case 17:
        return std::make_unique<UI::SaveGame>(Resource::GameResourceLoader::Instance());
    case 18:
    case 19: {
        const ScriptRequest& request = ScriptRequests();
        // Request tokens start at 0x10000, so the 0 passed when nothing is pending matches no
        // request and an answer given with it is refused.
        return MakePlainPage(BuildSaveConfirmation(id, request.pending ? request.token : 0));
    }
    case 21:
        return MakePlainPage(BuildOptionsPage());
    case 22:
        return std::make_unique<UI::Controls>();
    case 23:
        return std::make_unique<UI::GameOptions>();
    case 24:
        return std::make_unique<UI::VideoOptions>();
    case 25:
        return std::make_unique<UI::Sounds>();
    case 26:
        return std::make_unique<UI::LanguageOptions>();
    case 29:
        return std::make_unique<UI::ChariotRaces>();
    case InGameMenuId:
        return MakeInGameMenuPage();
    case 13:
        return std::make_unique<UI::ComboList>();
    case 14:
        return MakeGameOverPage();
    case 30:
        return std::make_unique<UI::ExtraFeatures>();
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
        return MakeGalleryPage(id);
    case 42:
        return std::make_unique<UI::Credits>();
    default:
        break;
    }
    if (std::unique_ptr<UI::Page> front = BuildFrontPage(id, tutorialText))
        return front;
    return StandInPage(id, std::move(tutorialText));
}

// Handing back the previous builder lets a test put it back when it ends.
PageBuilder SetPageBuilderForTesting(PageBuilder builder) {
    return std::exchange(installedBuilder, builder);
}

} // namespace Engine::Menu
