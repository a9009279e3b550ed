/*
 * Builds the widgets of the multiplayer pages. The constructor makes the frame common to all of
 * them, fills its body according to the menu id, and adds the footer Back button last. The widget
 * tree owns the widgets; the page keeps plain pointers to those it must reach later, with buttons
 * and course frames sharing the buttons_ array by slot. The actions attached here call methods
 * that act on the session or post menu commands, while the lobby and room list texts start empty
 * and are filled by their refresh methods.
 */
#include "multiplayer/pages/MultiplayerMenu.h"

#include "core/AppState.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/Session.h"
#include "multiplayer/pages/ConnectionPopup.h"
#include "multiplayer/pages/CourseSelectionFrame.h"
#include "multiplayer/pages/LobbyScratch.h"
#include "multiplayer/pages/MultiplayerMenuStyle.h"
#include "profiles/RaceRecords.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/TextInput.h"

#include <utility>

namespace Engine::UI {
namespace {

constexpr int MenuEastPrompt = 1;
constexpr std::uint32_t CourseIdleColour = 0xFFAAAAAAu;
constexpr std::uint32_t CourseFocusColour = 0xFFFFFFFFu;
// The direct menu images of the six course cells (the four course previews, two of them twice).
constexpr std::uint32_t CourseImages[Multiplayer::CourseCount] = {12, 13, 14, 15, 12, 14};

// Accepts ASCII letters of both cases and digits. Being a character filter it cannot judge the
// whole code; NormalizeInviteCode does that when the code is submitted.
bool IsCodeCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The panel container of the code field and the room list: padding 16 canvas units (24 outside the third
// game).
Container* AddPanelBox(ChildList& list) {
    Container* box = AddContainer(list, 0);
    const float padding = Core::CurrentGame() == 2 ? 16.0f : 24.0f;
    // Converts canvas units to fractions of a 640 by 480 canvas. A padding of 24 gives 0.0375
    // across and 0.05 down, which is the same distance on both axes.
    box->insetX = padding / 640.0f;
    box->insetY = padding / 480.0f;
    box->drawPanel = 1;
    return box;
}

// Pages 3, 7 and 8 have no suffix and show the bare title; the others append " - " and their own
// name.
std::string TitleOf(int menuId) {
    std::string title = Engine::Text::LookupEngineText("Multiplayer.Title");
    const char* suffix = nullptr;
    switch (menuId) {
    case 4:
        suffix = "Multiplayer.Solo";
        break;
    case 5:
        suffix = "Multiplayer.Host";
        break;
    case 6:
        suffix = "Multiplayer.Join";
        break;
    case 9:
        suffix = "Multiplayer.LobbyTitle";
        break;
    default:
        break;
    }
    if (suffix)
        title += " - " + Engine::Text::LookupEngineText(suffix);
    return title;
}

} // namespace

MultiplayerMenu::MultiplayerMenu(int menuId) : menuId_(menuId) {
    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 0);
    frame->SetTitle(TitleOf(menuId));
    // Default body width, 0.6875 of the canvas. AddCourseGrid replaces it, and the line pitch
    // below, on the pages with course cells.
    frame->bodyWidthLimit = 440.0f / 640.0f;
    Container* body = frame->body;
    body->insetX = 0.0f;
    body->insetY = 0.0f;
    body->drawPanel = 0;
    body->linePitch = 0.0833333f;
    body->spacing = 0.0291667f;
    ChildList& items = body->OwnChildren();

    switch (menuId) {
    case 3: {
        // Runs during construction, so opening the root page ends the previous activity before any
        // of its buttons can start a new one.
        Multiplayer::EndMultiplayer();
        const std::pair<const char*, int> entries[] = {
            {"Multiplayer.Solo", 4}, {"Multiplayer.Host", 5}, {"Multiplayer.Join", 6}};
        for (const auto& [key, page] : entries) {
            Button* button = AddStyledButton(items, Engine::Text::LookupEngineText(key), PageButtonStyle());
            // A plain copy gives the lambda an id of its own, since a structured binding cannot be
            // captured in C++17 and the entries array is gone once the constructor returns.
            const int id = page;
            button->SetAction([id] { Menu::Command::Post(Menu::Command::OpenPage(id)); });
        }
        break;
    }
    case 4:
        // The grid goes in before the note, which places the note after the cells in the same
        // child list. Without the maps the cells are still built, but disabled.
        AddCourseGrid(*frame);
        if (!Profiles::MultiplayerMapsPresent) {
            Text* note = AddPlainText(items, Engine::Text::LookupEngineText("Multiplayer.CoursesUnavailable"),
                                      0.0208333f, 1);
            body->SetChildLayout(note, 1.0f, {0.65625f, 0.0f});
        }
        break;
    case 5:
    // Host and join share these two buttons. InternetAction and LanAction look at menuId_ again to
    // decide between hosting and opening the next page.
    case 6: {
        Button* internet = AddStyledButton(items, Engine::Text::LookupEngineText("Multiplayer.Internet"),
                                           PageButtonStyle());
        internet->SetAction([this] { InternetAction(); });
        Button* lan =
            AddStyledButton(items, Engine::Text::LookupEngineText("Multiplayer.LAN"), PageButtonStyle());
        lan->SetAction([this] { LanAction(); });
        break;
    }
    case 7:
        AddCodeEntry(*body);
        break;
    case 8:
        AddRoomList(*body);
        break;
    case 9:
        // Child order is layout order: code, players and status come before the course cells.
        AddLobbyWidgets(*body);
        AddCourseGrid(*frame);
        break;
    default:
        break;
    }

    Button* back = AddStyledButton(frame->footer->OwnChildren(),
                                   Engine::Text::LookupMenuText("P_CreateProfile", "Back"), FooterButtonStyle());
    back->alignment = 0;
    back->promptAction = MenuEastPrompt;
    // Only the lobby lets the gamepad operate the footer button directly.
    back->gamepadUsable = menuId == 9 ? 1 : 0;
    back->SetAction([this] { Back(); });
    buttons_[BackSlot] = back;

    // Needs the status text and all room and paging buttons, so it follows AddRoomList. It gives
    // them a defined state before the first update, which is when the search starts.
    if (menuId == 8)
        RefreshRoomList();
}

// Submitting the field and pressing the button both end in JoinByCode. The filter and the limit of
// five characters restrict what can be typed, while the length and validity of the result are
// checked there.
void MultiplayerMenu::AddCodeEntry(Container& body) {
    ChildList& items = body.OwnChildren();
    AddPlainText(items, Engine::Text::LookupEngineText("Multiplayer.EnterCode"), 0.025f, 0);
    Container* box = AddPanelBox(items);
    codeField_ = AddTextInput(box->OwnChildren());
    codeField_->maxLength = 5;
    codeField_->SetCharacterFilter(IsCodeCharacter);
    codeField_->SetOnSubmit([this](std::string_view text) { JoinByCode(text); });
    Button* join = AddStyledButton(items, Engine::Text::LookupEngineText("Multiplayer.Join"), PageButtonStyle());
    // Passes a copy, so the view that JoinByCode works on does not depend on the field's own text
    // while the session is being replaced.
    join->SetAction([this] { JoinByCode(std::string(codeField_->text)); });
}

void MultiplayerMenu::AddRoomList(Container& body) {
    ChildList& items = body.OwnChildren();
    Container* box = AddPanelBox(items);
    box->spacing = 0.0291667f;
    status_ = AddPlainText(box->OwnChildren(), std::string(), 0.0208333f, 1);
    for (std::size_t i = 0; i < RoomButtons; ++i) {
        Button* room = AddStyledButton(box->OwnChildren(), std::string(), PageButtonStyle());
        room->SetAction([this, i] { RoomAction(i); });
        buttons_[i] = room;
    }
    Container* row = AddContainer(items, 1);
    row->spacing = 0.025f;
    row->shrinkToContentWidth = 1;
    const char* keys[] = {"Multiplayer.Previous", "Multiplayer.Next", "Multiplayer.Refresh"};
    for (std::size_t i = 0; i < 3; ++i) {
        ButtonStyle style = FooterButtonStyle();
        style.alignment = 1;
        Button* button = AddStyledButton(row->OwnChildren(), Engine::Text::LookupEngineText(keys[i]), style);
        // Previous and Next get slots because RefreshRoomList enables and disables them. Refresh
        // stays usable and has no slot.
        if (i < 2)
            buttons_[PreviousSlot + i] = button;
    }
    ButtonAt(PreviousSlot)->SetAction([this] {
        // Steps back one page of four and stops at 0, which also keeps the unsigned index from
        // wrapping.
        firstRoom_ = firstRoom_ >= RoomButtons ? firstRoom_ - RoomButtons : 0;
        RefreshRoomList();
    });
    ButtonAt(NextSlot)->SetAction([this] {
        // Has no upper limit of its own. RefreshRoomList enables Next only while a further page
        // exists: with 9 rooms it goes 0, 4, 8 and is then disabled, as 8 + 4 is not below 9.
        firstRoom_ += RoomButtons;
        RefreshRoomList();
    });
    // Fetched by position, so Refresh must remain the third entry of the keys above.
    Button* refresh = static_cast<Button*>(row->OwnChildren()[2]);
    refresh->SetAction([this] {
        // Returns to the first page before searching, as the new list may be shorter than the old
        // position.
        firstRoom_ = 0;
        StartLanSearch();
        RefreshRoomList();
    });
}

void MultiplayerMenu::AddLobbyWidgets(Container& body) {
    ChildList& items = body.OwnChildren();
    codeRow_ = AddContainer(items, 0);
    // Hidden and disabled until the host view supplies an invite code; RefreshLobbyWidgets then
    // switches both together.
    codeRow_->SetVisible(false);
    ButtonStyle codeStyle = FooterButtonStyle();
    codeStyle.normalSize = 0.0208333f;
    codeStyle.hoverSize = 0.0229167f;
    codeStyle.normalColour = PrimaryColour();
    codeStyle.highlightColour = PrimaryColour();
    codeButton_ = AddStyledButton(codeRow_->OwnChildren(), std::string(), codeStyle);
    codeButton_->enabled = 0;
    codeButton_->SetAction([this] { CopyCode(); });

    Container* row = AddContainer(items, 1);
    row->spacing = 0.025f;
    row->crossAlignment = 3;
    for (std::size_t slot = 0; slot < 2; ++slot) {
        Container* column = AddContainer(row->OwnChildren(), 0);
        row->SetChildLayout(column, 1.0f, {0.0f, 0.2333333f});
        column->drawPanel = 1;
        column->insetX = 0.01875f;
        column->insetY = 0.025f;
        column->spacing = 0.0125f;
        std::array<Text*, 4>& texts = players_[slot];
        const float sizes[4] = {0.01875f, 0.0333333f, 0.0229167f, 0.0208333f};
        const float heights[4] = {0.01875f, 0.0458333f, 0.025f, 0.05f};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            texts[i] = AddPlainText(column->OwnChildren(), std::string(), sizes[i], 1);
            column->SetChildLayout(texts[i], 1.0f, {0.0f, heights[i]});
        }
        // Only the name casts a shadow; it keeps the bytes it holds (no gamepad icons in a peer's name).
        TextStyle name = texts[1]->Style();
        name.colour = Multiplayer::SlotColours[slot];
        name.shadow = 1;
        name.shadowDx = name.shadowDy = 2.0f;
        name.shadowColour = 0xFF000000u;
        texts[1]->SetStyle(name);
    }
    Container* statusBox = AddContainer(items, 0);
    // Reserves the height of the status line, so the course cells below do not move when the text
    // is empty.
    statusBox->minimumHeight = 0.0625f;
    status_ = AddPlainText(statusBox->OwnChildren(), std::string(), 0.025f, 1);
}

// Shared by the solo page and the lobby. Each cell stacks an inner container, holding the image
// button and its selection frame, above the course name.
void MultiplayerMenu::AddCourseGrid(MenuFrame& frame) {
    frame.bodyWidthLimit = 0.91875f;
    frame.body->spacing = 0.0291667f;
    frame.body->linePitch = 0.0f;
    Container* row = AddContainer(frame.body->OwnChildren(), 1);
    row->spacing = 0.01875f;
    row->shrinkToContentWidth = 1;
    row->crossAlignment = 0;
    // Settled here for the solo page. Lobby cells always start disabled, and UpdateCourseButtons
    // enables them once the player is connected and may choose.
    const bool usable = menuId_ == 4 && Profiles::MultiplayerMapsPresent;
    const auto courses = Multiplayer::CourseTable();
    for (std::size_t i = 0; i < courses.size(); ++i) {
        Container* cell = AddContainer(row->OwnChildren(), 0);
        row->SetChildLayout(cell, 0.0f, {0.1375f, 0.0f});
        cell->spacing = 0.0166667f;
        Container* inner = AddContainer(cell->OwnChildren(), 0);
        Button* button = AddImageButton(inner->OwnChildren(), {CourseImages[i], 1});
        button->preferred = {0.13125f, 0.175f};
        // In the lobby UpdateCourseButtons later overwrites this colour according to who has
        // chosen the course.
        button->normalColour = CourseIdleColour;
        button->highlightColour = CourseFocusColour;
        button->focusRequest = i == 0 ? 1 : 0;
        button->enabled = usable ? 1 : 0;
        if (!usable)
            button->ClearInteractionState();
        button->SetAction([this, i] { CourseAction(i); });
        CourseSelectionFrame* selection = inner->OwnChildren().Emplace<CourseSelectionFrame>(button);
        // Six courses fill slots 7 to 12 with buttons and 13 to 18 with frames, exactly the rest
        // of the 19-entry array. More courses need new slot constants, a larger array and more
        // images.
        buttons_[FirstCourseSlot + i] = button;
        buttons_[FirstFrameSlot + i] = selection;

        Text* name = AddPlainText(cell->OwnChildren(), Engine::Text::LookupEngineText(courses[i].textKey),
                                  0.0208333f, 1);
        TextStyle style = name->Style();
        style.shadow = 1;
        style.shadowDx = style.shadowDy = 1.0f;
        style.shadowColour = 0xFF000000u;
        name->SetStyle(style);
        cell->SetChildLayout(name, 1.0f, {0.1375f, 0.0f});
    }
}

// The cast is unchecked and relies on every slot below FirstFrameSlot holding a Button. Slots that
// the current page does not fill give null.
Button* MultiplayerMenu::ButtonAt(std::size_t slot) const {
    return slot < FirstFrameSlot ? static_cast<Button*>(buttons_[slot]) : nullptr;
}

CourseSelectionFrame* MultiplayerMenu::FrameAt(std::size_t course) const {
    return course < Multiplayer::CourseCount ? static_cast<CourseSelectionFrame*>(buttons_[FirstFrameSlot + course])
                                             : nullptr;
}

} // namespace Engine::UI
