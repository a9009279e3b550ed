/*
 * Runs the profile list and the new-profile page together with the actions behind them:
 * activating, creating and deleting profiles, and the popups that ask or report errors. The list
 * page builds its rows from the shared list of discovered profiles in the same order, so row i
 * stands for entry i until that list changes and the page is rebuilt. Actions on a listed profile
 * carry its path and look the entry up again when they run. The profile's campaign decides whether
 * it is entered directly or through a campaign switch.
 */
#include "menus/pages/ProfilePages.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "input/Input.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "menus/pages/PageStyles.h"
#include "menus/pages/SaveListLayout.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Scrollable.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Engine::Menu {
namespace {

constexpr std::uint32_t MaxNameLength = 10;

// PageStyle.h declares a function of the same name in the enclosing namespace, so including it
// here would make the calls below ambiguous.
std::uint32_t PrimaryColour() {
    return Core::CurrentGame() == 0 ? 0xFFBCA07Au : 0xFFEBEBEBu;
}

// Only the normal colour is replaced. In game 0 it is the same value as before; in the others
// 0xFFE1E1E1 becomes 0xFFEBEBEB.
UI::ButtonStyle PrimaryStyle(UI::ButtonStyle style) {
    style.normalColour = PrimaryColour();
    return style;
}

// The result points into the shared list, so it must not be used after an entry has been erased or
// the list refilled. It is null when no entry has that path.
const Profiles::ProfileEntry* FindListed(const std::filesystem::path& path) {
    const Profiles::ProfileList& profiles = Profiles::DiscoveredProfiles();
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&path](const Profiles::ProfileEntry& entry) { return entry.path == path; });
    return found == profiles.end() ? nullptr : &*found;
}

void PostQuitQuestion() {
    Command::Post(Command::ShowPopup(BuildQuitConfirmation()));
}

// Labels are text keys of the section and are looked up here, while the message comes in finished.
// Labels and actions pair up by index, so there must be at least one action for each label.
void ShowPopup(std::string message, const char* section, std::vector<std::string> labels,
               std::vector<std::function<void()>> actions) {
    std::vector<UI::PopupChoice> choices(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        choices[i].label = Text::LookupMenuText(section, labels[i]);
        choices[i].action = std::move(actions[i]);
    }
    Command::Post(Command::ShowPopup(UI::MakeChoicePopup(std::move(message), std::move(choices))));
}

void ShowDeletionFailure() {
    ShowPopup(Text::FormatLocalized(Text::LookupMenuText("ProfileDeletingFailed", "Text")), "ProfileDeletingFailed",
              {"OK"}, {[] { PostClosePopup(); }});
}

// The confirmed deletion of the listed profile of that path.
void DeleteListedProfile(const std::filesystem::path& path) {
    // The question is closed before anything else is posted; a close posted after a failure popup
    // would come too late for the question and could hit the new popup.
    PostClosePopup();
    // The lookup is repeated now because the list may have changed while the question was open.
    const Profiles::ProfileEntry* entry = FindListed(path);
    if (!entry) {
        Log::Error("player profile: deletion target is no longer present");
        ShowDeletionFailure();
        return;
    }
    // A copy is needed because erasing the entry below ends the original, while its name is still
    // logged afterwards.
    const Profiles::ProfileEntry copy = *entry;
    if (!Profiles::DeleteProfile(copy)) {
        ShowDeletionFailure();
        return;
    }
    // This step and the erase run only after the deletion succeeded, so on failure this function
    // leaves the active profile and the list as they were.
    if (Profiles::IsProfileActive() && Profiles::Active().path == copy.path)
        Profiles::DeactivateProfile();
    Profiles::ProfileList& profiles = Profiles::DiscoveredProfiles();
    // The position must exist, as erasing end() is undefined: the code counts on DeleteProfile
    // leaving the list entry in place for this line to remove.
    profiles.erase(std::find_if(profiles.begin(), profiles.end(),
                                [&copy](const Profiles::ProfileEntry& e) { return e.path == copy.path; }));
    Log::InfoFormatted("player profile: deleted '%s'", copy.name.c_str());
    // The list page is built again from the list (rows, scroll and selection from the start); without
    // profiles the new-profile page opens with an empty stack.
    Command::Post(profiles.empty() ? Command::OpenPageReset(1) : Command::RebuildPage());
}

// The profile of the list's selected row; none when it is not a listed profile.
std::optional<std::filesystem::path> SelectedProfile(const UI::Scrollable& list) {
    const Profiles::ProfileList& profiles = Profiles::DiscoveredProfiles();
    // The row must exist in both the widget and the profile list. With no profiles, 0 >= 0 holds
    // and the result is empty.
    if (list.Selected() >= list.Items().size() || list.Selected() >= profiles.size())
        return std::nullopt;
    return profiles[list.Selected()].path;
}

} // namespace

// A path that is no longer listed does nothing. If activation within the current campaign fails,
// no command is posted and the page stays open.
void ActivateListedProfile(const std::filesystem::path& path) {
    const Profiles::ProfileEntry* entry = FindListed(path);
    if (!entry)
        return;
    if (entry->campaign == Profiles::CurrentCampaignId()) {
        if (Profiles::ActivateProfile(path))
            Command::Post(Command::OpenPageReset(MainMenuId));
        return;
    }
    // A profile of another campaign is not activated here; its path travels with the switch
    // command.
    Command::Post(Command::SwitchCampaign(entry->campaign, entry->path.wstring()));
}

void CreateProfileFromName(std::string_view name, int campaign) {
    // The result 0 means success, 1 to 4 each have their own message, and any other value gets the
    // general one.
    switch (Profiles::CreateProfile(name, campaign)) {
    case 0: {
        if (campaign == Profiles::CurrentCampaignId()) {
            Command::Post(Command::OpenPageReset(MainMenuId));
            return;
        }
        // CreateProfile returns only a code, so the new entry's path is found by searching the
        // list. Campaign and name are both compared, because the name alone could match a profile
        // of another campaign. Without a match nothing is posted.
        for (const Profiles::ProfileEntry& entry : Profiles::DiscoveredProfiles())
            if (entry.campaign == campaign && entry.name == name) {
                Command::Post(Command::SwitchCampaign(campaign, entry.path.wstring()));
                return;
            }
        return;
    }
    case 1:
        ShowProfileError("ProfileAlreadyExists", name);
        return;
    case 2:
        ShowProfileError("ProfileEmptyName", {});
        return;
    case 3:
        ShowProfileError("ProfileInvalidName", {});
        return;
    case 4:
        ShowProfileError("ProfileReservedName", name);
        return;
    default:
        ShowProfileError("ProfileCreationFailed", {});
        return;
    }
}

void ShowProfileError(const char* section, std::string_view argument) {
    std::vector<std::string> arguments;
    // An empty argument means the message has no placeholder to fill: "ABC" gives one argument, {}
    // gives none.
    if (!argument.empty())
        arguments.emplace_back(argument);
    ShowPopup(Text::FormatLocalized(Text::LookupMenuText(section, "Text"), arguments), section, {"OK"},
              {PostClosePopup});
}

} // namespace Engine::Menu

namespace Engine::UI {

ProfileSelection::ProfileSelection() {
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 1);
    frame->SetTitle(Engine::Text::LookupMenuText("P_ProfileMenu", "Title"));
    frame->body->spacing = 0.05f;

    const Profiles::ProfileList& profiles = Profiles::DiscoveredProfiles();
    std::vector<ScrollableItem> items;
    for (const Profiles::ProfileEntry& entry : profiles) {
        ScrollableItem& item = items.emplace_back();
        item.label = entry.name;
        // Each action keeps its own copy of the path. A reference into the profile list would
        // dangle once entries are erased.
        const std::filesystem::path path = entry.path;
        item.action = [path] { Menu::ActivateListedProfile(path); };
        // Return, keypad Enter, the gamepad's South button and a double click pick the row too: the footer's
        // "Select" takes no gamepad input and keys rarely reach it, so without this only a click or Space
        // would pick a profile.
        item.alternateAction = item.action;
        // The logo of the profile's campaign, when the menu resources loaded it.
        if (const std::optional<std::uint32_t> key = ProfileTextureKey(static_cast<std::uint32_t>(entry.campaign))) {
            item.pictureKey = *key;
            item.hasPicture = 1;
        }
    }
    ScrollableStyle style;
    // 0.0520833 of 480 is 25 units, so the five visible rows take 125.
    style.rowHeight = 0.0520833f;
    style.visibleRows = 5;
    list = frame->body->OwnChildren().Emplace<Scrollable>(style, std::move(items));

    Container* column = AddContainer(frame->body->OwnChildren(), 0);
    column->spacing = 0.0833333f;
    Button* create = AddButton(column->OwnChildren(), Engine::Text::LookupMenuText("P_ProfileMenu", "CreateNew"));
    create->SetStyle(Menu::PrimaryStyle(Menu::PageButtonStyle()));
    create->SetAction([] { Menu::Command::Post(Menu::Command::OpenPage(1)); });
    deleteButton = AddButton(column->OwnChildren(), Engine::Text::LookupMenuText("P_ProfileMenu", "Delete"));
    deleteButton->SetStyle(Menu::PrimaryStyle(Menu::PageButtonStyle()));
    deleteButton->SetAction([this] {
        const std::optional<std::filesystem::path> path = Menu::SelectedProfile(*list);
        if (!path)
            return;
        // The index was checked by SelectedProfile just above, so it can be used on the list
        // directly.
        const std::string display = Profiles::DiscoveredProfiles()[list->Selected()].name;
        // The path is fixed when the question opens, so "Yes" deletes the profile named in the
        // message even if the selection moves meanwhile.
        const std::filesystem::path target = *path;
        Menu::ShowPopup(Engine::Text::FormatLocalized(Engine::Text::LookupMenuText("ConfirmProfileDelete", "Text"),
                                                      std::vector<std::string>{display}),
                        "ConfirmProfileDelete", {"Yes", "No"},
                        {[target] { Menu::DeleteListedProfile(target); }, [] { Menu::PostClosePopup(); }});
    });

    ChildList& footer = frame->footer->OwnChildren();
    selectButton = AddButton(footer, Engine::Text::LookupMenuText("P_ProfileMenu", "Select"));
    selectButton->SetStyle(Menu::PrimaryStyle(Menu::FooterButtonStyle()));
    selectButton->promptAction = Menu::SouthButtonPrompt;
    selectButton->gamepadUsable = 0;
    selectButton->SetAction([this] {
        if (const std::optional<std::filesystem::path> path = Menu::SelectedProfile(*list))
            Menu::ActivateListedProfile(*path);
    });
    Button* quit = AddButton(footer, Engine::Text::LookupMenuText("P_ProfileMenu", "Quit"));
    ButtonStyle quitStyle = Menu::PrimaryStyle(Menu::FooterButtonStyle());
    // Right alignment sets Quit apart from the left-aligned Select in the same footer.
    quitStyle.alignment = 2;
    quit->SetStyle(quitStyle);
    quit->promptAction = Menu::EastButtonPrompt;
    quit->gamepadUsable = 0;
    quit->SetAction(Menu::PostQuitQuestion);

    // Setting these once is enough for deletions made here, since a successful one rebuilds this
    // page or opens the new-profile page.
    Menu::SetButtonEnabled(*deleteButton, !profiles.empty());
    Menu::SetButtonEnabled(*selectButton, !profiles.empty());
}

// This page answers cancel with the quit question and not with a step back, and it consumes the
// press before the base page can act on it.
bool ProfileSelection::HandleEvent(const Platform::Event& event, Point pointer) {
    if (Input::IsCancelPress(event)) {
        Menu::PostQuitQuestion();
        return true;
    }
    return Page::HandleEvent(event, pointer);
}

// The current campaign is the starting target, so creating a profile works without touching the
// selector, which may not even be there.
NewProfile::NewProfile() : targetCampaign(Profiles::CurrentCampaignId()) {
    const int game = Core::CurrentGame();
    // The margins are 16 units in game 2 and 24 in the others. Dividing by 640 and 480 separately
    // keeps both directions equal: 24 units are 0.0375 across and 0.05 down.
    const float marginX = (game == 2 ? 16.0f : 24.0f) / 640.0f;
    const float marginY = (game == 2 ? 16.0f : 24.0f) / 480.0f;
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 0);
    frame->SetTitle(Engine::Text::LookupMenuText("P_CreateProfile", "Title"));
    frame->bodyWidthLimit = 0.53125f;
    frame->body->insetX = 0.0f;
    frame->body->insetY = 0.0f;
    frame->body->linePitch = 0.0833333f;
    frame->body->spacing = 0.0416667f;

    Container* field = AddContainer(frame->body->OwnChildren(), 0);
    field->drawPanel = 1;
    field->insetX = marginX;
    field->insetY = marginY;
    name = AddTextInput(field->OwnChildren());
    name->maxLength = Menu::MaxNameLength;
    // The filter judges single characters while typing; whether the whole name is empty, reserved
    // or already used is found out by CreateProfile.
    name->SetCharacterFilter(IsProfileNameCharacter);
    // Submitting the field and pressing Create take the same path. The target is read through this
    // page at that moment, so the latest selector choice counts.
    name->SetOnSubmit([this](std::string_view text) { Menu::CreateProfileFromName(text, targetCampaign); });

    // Without another campaign this whole block is skipped, and the target stays the current
    // campaign.
    if (const vur::Archive::CampaignRecord* other = Profiles::OtherCampaign()) {
        Container* campaign = AddContainer(frame->body->OwnChildren(), 0);
        campaign->drawPanel = 1;
        campaign->insetX = marginX;
        campaign->insetY = marginY;
        campaign->spacing = 0.0166667f;
        logo = AddTexture(campaign->OwnChildren(), {});
        logo->preferred = {0.34375f, 0.1041667f};
        logo->fitMode = 1;
        logo->visible = 0;
        const int otherId = static_cast<int>(other->campaignId);
        SelectorStyle style;
        // The first label is choice 0 and the other campaign is choice 1; the starting choice
        // follows the target set in the constructor's initialiser.
        Selector* selector = AddSelector(campaign->OwnChildren(), style,
                                         {Engine::Text::LookupEngineText(other->ownCampaignTextKey),
                                          Engine::Text::LookupEngineText(other->textKey)},
                                         targetCampaign == otherId ? 1 : 0);
        // A campaign without a loaded texture gets key 0 and is hidden, so the 0 is never drawn.
        // The lambda holds only the page pointer, so the copy kept by the selector's callback
        // works after the constructor has ended.
        const auto showLogo = [this] {
            const std::optional<std::uint32_t> key = ProfileTextureKey(static_cast<std::uint32_t>(targetCampaign));
            logo->image = {key.value_or(0), 0};
            logo->visible = key ? 1 : 0;
        };
        selector->SetOnChange([this, otherId, showLogo](std::uint64_t index) {
            // Choice 0 stands for campaign id 0. If the other campaign's id were 3, choice 1 would
            // set the target to 3 and choice 0 would set it back to 0.
            targetCampaign = index == 1 ? otherId : 0;
            showLogo();
        });
        // The first call shows the logo of the starting target before the selector has been
        // changed.
        showLogo();
    }

    Button* create = AddButton(frame->body->OwnChildren(), Engine::Text::LookupMenuText("P_CreateProfile", "Create"));
    create->SetStyle(Menu::PageButtonStyle());
    create->SetAction([this] { Menu::CreateProfileFromName(name->text, targetCampaign); });

    // Without profiles there is no list to return to, so the footer offers Quit. That button shows
    // no prompt glyph and keeps its default gamepad use, whereas Back is kept out of gamepad
    // focus.
    const bool none = Profiles::DiscoveredProfiles().empty();
    Button* leave = AddButton(frame->footer->OwnChildren(),
                              Engine::Text::LookupMenuText("P_CreateProfile", none ? "Quit" : "Back"));
    leave->SetStyle(Menu::FooterButtonStyle());
    if (none) {
        leave->SetAction(Menu::PostQuitQuestion);
    } else {
        leave->promptAction = Menu::EastButtonPrompt;
        leave->gamepadUsable = 0;
        leave->SetAction(Menu::PostBackAction);
    }
}

} // namespace Engine::UI
