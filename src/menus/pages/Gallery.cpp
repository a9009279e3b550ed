/*
 * Builds the artwork menus and the grid pages they lead to. MakeGalleryPage chooses by id and game
 * between a plain page of buttons and a Gallery of one category. Rebuild makes one grid entry per
 * item in the same order, so an entry index from a click or the pointer is also the item's index.
 * Rebuild also records the unlocks and credits, and Layout refills the grid when they differ.
 * ActivateItem requests the movie and starts a cooldown, during which HandleEvent swallows input.
 */
#include "menus/pages/Gallery.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/PageFactory.h"
#include "menus/pages/DustCredits.h"
#include "menus/pages/ExtraFeatures.h"
#include "menus/pages/PageStyle.h"
#include "menus/pages/Thumbnails.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "text/MenuLocalization.h"
#include "text/StringPackages.h"
#include "ui/text/FormatLocalized.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/TreeWalks.h"

#include <algorithm>
#include <utility>

namespace Engine::Menu {
namespace {

constexpr float ArtworkMenuPitch = 0.1041667f;
constexpr float ArtworkMenuGap = 0.0541667f;

struct ArtworkEntry {
    const char* key;      // first and second game
    const char* thirdKey; // third game; null: left out there
    int menuId;
};

constexpr ArtworkEntry ArtworkRoot[] = {
    {"Character", "CharacterGallery", 34}, {"Environment", nullptr, 35}, {"Illustration", "IllustrationGallery", 36}};
// These two tables are used in the third game alone, where just thirdKey is read.
constexpr ArtworkEntry ThirdCharacters[] = {{"TovrinGallery", "TovrinGallery", 37},
                                            {"OtherCharactersGallery", "OtherCharactersGallery", 38}};
constexpr ArtworkEntry ThirdIllustrations[] = {
    {"VurHlm", "VurHlm", 39}, {"VurVth", "VurVth", 40}, {"VurCld", "VurCld", 41}};

} // namespace

// The struct holds references, so a Gallery that keeps a copy of it still writes into the
// controller's own positions.
WeaponGalleryState WeaponGallery() {
    ControllerState& c = Controller();
    return {c.galleryPosition[0], c.galleryPosition[1]};
}

UI::ChildList BuildArtworkGalleryMenu(int menuId) {
    const bool third = Core::CurrentGame() == 2;
    const char* section = menuId == 34 ? "P_ArtworkCharacterGallery"
                          : menuId == 36 ? "P_ArtworkIllustrationGallery"
                                         : "P_ArtworkGallery";
    UI::ChildList widgets;
    UI::AddOptionsBackdrop(widgets);
    UI::MenuFrame* frame = UI::AddMenuFrame(widgets, 0u);
    frame->SetTitle(Text::LookupMenuText(section, "Title"));
    UI::Container* body = frame->SetBodyPanel(false, (third ? 340.0f : 220.0f) / 640.0f);
    body->spacing = ArtworkMenuGap;
    body->linePitch = ArtworkMenuPitch;
    // Menu 31 keeps this table in every game. The third game skips the entry without a third key,
    // and its 34 and 36 buttons lead to further menus instead of grids.
    std::span<const ArtworkEntry> entries = ArtworkRoot;
    if (third && menuId == 34)
        entries = ThirdCharacters;
    else if (third && menuId == 36)
        entries = ThirdIllustrations;
    for (const ArtworkEntry& entry : entries) {
        const char* key = third ? entry.thirdKey : entry.key;
        if (key != nullptr)
            AddOpenPageButton(body->OwnChildren(), Text::LookupMenuText(section, key), entry.menuId);
    }
    AddBackButton(frame->footer->OwnChildren(), section);
    if (third)
        UI::AddDustCredits(frame->footer->OwnChildren());
    return widgets;
}

std::unique_ptr<UI::Page> MakeGalleryPage(int menuId) {
    const bool third = Core::CurrentGame() == 2;
    // Ids 34 and 36 are menus in the third game but grids in the others, so this test must come
    // before the switch, which would make grids of them.
    if (menuId == 31 || (third && (menuId == 34 || menuId == 36)))
        return MakePlainPage(BuildArtworkGalleryMenu(menuId));
    switch (menuId) {
    case 32: return std::make_unique<UI::Gallery>(3, std::nullopt);
    case 33: return std::make_unique<UI::Gallery>(4, WeaponGallery());
    case 34: return std::make_unique<UI::Gallery>(0, std::nullopt);
    case 35: return std::make_unique<UI::Gallery>(1, std::nullopt);
    case 36: return std::make_unique<UI::Gallery>(2, std::nullopt);
    // Ids 37 to 41 become categories 10 to 14: 39 gives 39 - 37 + 10 = 12. A smaller unlisted id
    // would land in an unrelated category, so callers must keep to 31..41.
    default: return std::make_unique<UI::Gallery>(static_cast<std::uint32_t>(menuId - 37 + 10), std::nullopt);
    }
}

} // namespace Engine::Menu

namespace Engine::UI {
namespace {

constexpr std::uint32_t VideoCategory = 3;
// The six weapon pages use categories 4 to 9, the first one plus the page number.
constexpr std::uint32_t FirstWeaponCategory = 4;
constexpr std::uint32_t LockedImage = 0xAC0033BFu;
const char* const WeaponPageKeys[] = {"Sub Title 1", "Sub Title 2", "Sub Title 3",
                                      "Sub Title 4", "Sub Title 5", "Sub Title 6"};

struct TitleKey {
    const char* section;
    const char* key;
};

// The weapon categories share the default title; their pages differ by subtitle instead.
TitleKey TitleOf(std::uint32_t category, bool third) {
    switch (category) {
    case 0: return third ? TitleKey{"P_ArtworkGallery", "CharacterGallery"} : TitleKey{"P_Characters", "Title"};
    case 1: return {"P_Environments", "Title"};
    case 2: return third ? TitleKey{"P_ArtworkGallery", "IllustrationGallery"} : TitleKey{"P_Illustrations", "Title"};
    case 3: return third ? TitleKey{"P_ExtraFeatures", "Video Gallery"} : TitleKey{"P_VideoGallery", "Title"};
    case 10: return {"P_ArtworkCharacterGallery", "TovrinGallery"};
    case 11: return {"P_ArtworkCharacterGallery", "OtherCharactersGallery"};
    case 12: return {"P_ArtworkIllustrationGallery", "VurHlm"};
    case 13: return {"P_ArtworkIllustrationGallery", "VurVth"};
    case 14: return {"P_ArtworkIllustrationGallery", "VurCld"};
    default: return {"P_WeaponGallery", "Title"};
    }
}

ImageSource ArrowImage() {
    return {Core::CurrentGame() == 2 ? 0x680102BBu : 0xAC0033BDu, 0};
}

// Layout shows and hides the holder rather than the button inside it.
Container* AddHolder(ChildList& list) {
    Container* holder = AddContainer(list, 0u);
    holder->minimumWidth = Menu::PageArrowWidth;
    holder->minimumHeight = Menu::PageArrowHeight;
    return holder;
}

// The picture points up unrotated: -90 is used for left, 90 for right and 180 for down.
Button* AddArrowButton(Container& holder, float rotation) {
    Button* arrow = AddImageButton(holder.OwnChildren(), ArrowImage());
    arrow->preferred = {Menu::PageArrowWidth, Menu::PageArrowHeight};
    arrow->rotation = rotation;
    return arrow;
}

// The first "%d" replaced by the number.
std::string WithNumber(std::string text, std::int32_t number) {
    // A text without the placeholder is returned unchanged.
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(number));
    return text;
}

} // namespace

Gallery::Gallery(std::uint32_t category, std::optional<Menu::WeaponGalleryState> weapons)
    : category_(category), weapons_(weapons) {
    const bool third = Core::CurrentGame() == 2;
    Movies::MovieRequest& request = Movies::Request();
    // The flag belongs to the shared movie request, so its old value is saved before it is
    // overwritten, for the destructor to put back.
    savedKeepSound_ = request.keepGameSounds;
    request.keepGameSounds = category_ != VideoCategory;

    if (weapons_) {
        // Limits a stored page to the last one, which keeps the category and the subtitle index in
        // range: a stored 9 becomes page 5 and category 9.
        weaponPage_ = static_cast<int>(std::min<std::uint64_t>(weapons_->page, WeaponPages - 1));
        category_ = FirstWeaponCategory + static_cast<std::uint32_t>(weaponPage_);
    }
    const TitleKey title = TitleOf(weapons_ ? FirstWeaponCategory : category_, third);

    ChildList& widgets = Widgets();
    AddOptionsBackdrop(widgets);
    MenuFrame* frame = AddMenuFrame(widgets, 0u);
    frame->SetTitle(Engine::Text::LookupMenuText(title.section, title.key));
    Container* body = frame->SetBodyPanel(false, 0.8078125f);
    body->insetX = (third ? 16.0f : 24.0f) / 640.0f;
    body->insetY = (third ? 16.0f : 24.0f) / 480.0f;
    body->linePitch = 40.0f / 480.0f;
    body->spacing = 0.0333333f;

    if (weapons_) {
        Container* row = AddContainer(body->OwnChildren(), 1u);
        row->spacing = 0.025f;
        leftHolder_ = AddHolder(row->OwnChildren());
        leftArrow_ = AddArrowButton(*leftHolder_, -90.0f);
        subtitle_ = AddText(row->OwnChildren(), std::string());
        TextStyle style = subtitle_->Style();
        style.size = 0.0458333f;
        style.colour = 0xFFFFFFFFu;
        style.alignment = 1;
        subtitle_->SetStyle(style);
        rightHolder_ = AddHolder(row->OwnChildren());
        rightArrow_ = AddArrowButton(*rightHolder_, 90.0f);
        // Layout hides the right arrow on the last page, so the focus must move on: turning from
        // page 4 to 5 gives it to the left arrow, while from 1 to 2 it stays on the right one.
        rightArrow_->SetAction([this] {
            if (weaponPage_ + 1 < WeaponPages && TurnWeaponPage(1))
                (weaponPage_ == WeaponPages - 1 ? leftArrow_ : rightArrow_)->focusRequest = 1;
        });
        leftArrow_->SetAction([this] {
            if (weaponPage_ >= 1 && TurnWeaponPage(-1))
                (weaponPage_ == 0 ? rightArrow_ : leftArrow_)->focusRequest = 1;
        });
    }

    Container* row = AddContainer(body->OwnChildren(), 1u);
    row->spacing = 0.025f;
    grid_ = row->OwnChildren().Emplace<ThumbnailGrid>([this](std::size_t entry) { ActivateItem(entry); });
    Container* column = AddContainer(row->OwnChildren(), 0u);
    column->spacing = 0.05f;
    row->SetChildLayout(column, 0.0f, {Menu::PageArrowWidth, 0.0f});
    upHolder_ = AddHolder(column->OwnChildren());
    upButton_ = AddArrowButton(*upHolder_, 0.0f);
    downHolder_ = AddHolder(column->OwnChildren());
    downButton_ = AddArrowButton(*downHolder_, 180.0f);
    for (Button* scroll : {upButton_, downButton_})
        scroll->gamepadUsable = 0;
    // Once the last entry is in view, Layout hides the down arrow, so the focus passes to the up
    // button.
    downButton_->SetAction([this] {
        if (grid_->Scroll(1) && grid_->Start() + ThumbnailGrid::Slots >= grid_->Entries().size())
            upButton_->focusRequest = 1;
    });
    upButton_->SetAction([this] {
        if (grid_->Scroll(-1) && grid_->Start() < ThumbnailGrid::Columns)
            downButton_->focusRequest = 1;
    });

    if (third) {
        // The index is the item's state as Layout picks it: 0 for unlocked, 1 for locked.
        captionTexts_[1] = Engine::Text::LookupPackageString("MENU.TQB", 8);
        captionTexts_[0] = Engine::Text::LookupPackageString("MENU.TQB", 12);
        caption_ = AddText(body->OwnChildren(), std::string());
        TextStyle style = caption_->Style();
        style.size = 0.0333333f;
        style.colour = 0xFFFFB464u;
        style.alignment = 1;
        caption_->SetStyle(style);
        body->SetChildLayout(caption_, 0.0f, {0.0f, 0.0416667f});
    }

    Menu::AddBackButton(frame->footer->OwnChildren(), third ? "P_GenericGallery" : title.section);
    if (third)
        AddDustCredits(frame->footer->OwnChildren());

    // Must follow the creation of the grid and the subtitle, since Rebuild writes to both. The
    // stored scroll start brings the weapon gallery back to the row where it was left.
    Rebuild(weapons_ ? static_cast<std::size_t>(weapons_->scrollStart) : 0);
    if (!grid_->Entries().empty())
        grid_->Slot(0).focusRequest = true;
}

Gallery::~Gallery() {
    // The destructor's body runs before the base class is torn down, so the grid can still be
    // asked for its scroll start.
    if (weapons_) {
        weapons_->page = static_cast<std::uint64_t>(weaponPage_);
        weapons_->scrollStart = grid_->Start();
    }
    Movies::Request().keepGameSounds = savedKeepSound_;
}

void Gallery::Rebuild(std::size_t start) {
    const Menu::UnlockCategory& items = Menu::UnlockablesCategory(category_);
    // No item is skipped, not even a locked one, because a gap would shift the indices that
    // ActivateItem and the caption use. An unlocked item shows its picture, a locked one with a
    // price shows its picture and the price, and any other locked one shows the common locked
    // image.
    std::vector<ThumbnailEntry> entries;
    entries.reserve(items.items.size());
    for (const Menu::UnlockItem& item : items.items) {
        if (Menu::IsItemUnlocked(item))
            entries.push_back({item.imageKey, {}});
        else if (item.hasCredits)
            entries.push_back({item.imageKey, std::to_string(item.requiredCredits)});
        else
            entries.push_back({LockedImage, {}});
    }
    grid_->SetEntries(std::move(entries), start);
    // This marker equals neither a real index nor NoEntry, so the next Layout sets the caption
    // again even if the pointer has not moved; the item under it may just have been unlocked.
    captionEntry_ = RefilledEntry;
    snapshotWords_ = Menu::CollectUnlockWords();
    snapshotCredits_ = Menu::DustCredits();
    if (subtitle_)
        subtitle_->SetText(Engine::Text::LookupMenuText("P_WeaponGallery", WeaponPageKeys[weaponPage_]));
}

void Gallery::Layout(const PointerState& state) {
    // Passing the current start keeps the scroll position through the refill.
    if (Menu::CollectUnlockWords() != snapshotWords_ || Menu::DustCredits() != snapshotCredits_)
        Rebuild(grid_->Start());
    const std::size_t start = grid_->Start();
    upHolder_->SetVisible(start > 4);
    downHolder_->SetVisible(start + ThumbnailGrid::Slots < grid_->Entries().size());
    if (weapons_) {
        leftHolder_->SetVisible(weaponPage_ != 0);
        rightHolder_->SetVisible(weaponPage_ + 1 < WeaponPages);
    }
    // The hover test below reads the slots' rectangles, so it comes after the page's own layout.
    // Without a caption, as in the first and second game, the test is skipped.
    Page::Layout(state);
    if (!caption_)
        return;
    std::size_t hovered = NoEntry;
    if (state.pointerActive) {
        for (std::size_t c = 0; c < ThumbnailGrid::Slots; ++c) {
            const Thumbnail& slot = grid_->Slot(c);
            if (slot.Visible() && RectContains(slot.rect, state.pointer)) {
                hovered = start + c;
                break;
            }
        }
    }
    // The text changes only with the entry under the pointer (or a refill), so an idle frame builds none.
    if (hovered == captionEntry_)
        return;
    captionEntry_ = hovered;
    const Menu::UnlockCategory& items = Menu::UnlockablesCategory(category_);
    // NoEntry is the largest size_t, so this one comparison covers both no hovered slot and a slot
    // past the last item.
    if (hovered >= items.items.size()) {
        caption_->SetText(std::string());
        return;
    }
    const Menu::UnlockItem& item = items.items[hovered];
    // For an item with a price of 150, the "%d" in either text becomes 150; without a price the
    // text is shown as it is.
    std::string text = captionTexts_[Menu::IsItemUnlocked(item) ? 0 : 1];
    if (item.hasCredits)
        text = WithNumber(std::move(text), item.requiredCredits);
    caption_->SetText(std::move(text));
}

void Gallery::Update(const FrameState& frame) {
    // Returning early freezes the cooldown during a movie, so what is left of it runs after the
    // movie ends.
    if (Movies::IsActive())
        return;
    // The floor of zero matters because input is released by the test for a value above 0.0. The
    // countdown starts full, so a newly opened gallery ignores input for its first half second.
    cooldown_ = std::max(cooldown_ - static_cast<double>(frame.dt), 0.0);
    Page::Update(frame);
}

bool Gallery::HandleEvent(const Platform::Event& event, Point pointer) {
    using Platform::EventKind;
    // These two events reach the page even during a cooldown or a movie, as they report a change
    // of focus or device and are not presses to be swallowed.
    if (event.kind == EventKind::WindowFocusLost || event.kind == EventKind::GamepadRemoved)
        return Page::HandleEvent(event, pointer);
    if (cooldown_ > 0.0 || Movies::IsActive())
        return true;
    if (weapons_ && event.kind == EventKind::GamepadButtonDown && (event.gamepadButton == 9 || event.gamepadButton == 10)) {
        SwitchWeaponPage(event.gamepadButton == 9 ? -1 : 1);
        return true;
    }
    return Page::HandleEvent(event, pointer);
}

bool Gallery::TurnWeaponPage(int delta) {
    const int next = weaponPage_ + delta;
    // Checked before anything changes, so a refused turn leaves the page, the grid and any
    // interaction as they were.
    if (!weapons_ || next < 0 || next >= WeaponPages)
        return false;
    // Ends any interaction under way before the entries beneath it are replaced. The page and
    // category must be set before Rebuild, which reads both: page 2 fills the grid from category
    // 6.
    CancelInteractionOfList(Widgets());
    weaponPage_ = next;
    category_ = FirstWeaponCategory + static_cast<std::uint32_t>(weaponPage_);
    Rebuild(0);
    return true;
}

void Gallery::SwitchWeaponPage(int delta) {
    if (!TurnWeaponPage(delta))
        return;
    // Picks an arrow that stays visible on the new page, preferring the direction of travel. Going
    // from 3 to 4 focuses the right arrow and from 3 to 2 the left; arriving at 5 takes the left
    // and arriving at 0 the right.
    const bool right = weaponPage_ == 0 || (delta > 0 && weaponPage_ + 1 < WeaponPages);
    (right ? rightArrow_ : leftArrow_)->focusRequest = 1;
}

void Gallery::ActivateItem(std::size_t entry) {
    const Menu::UnlockCategory& items = Menu::UnlockablesCategory(category_);
    // The cooldown and movie are tested here too, because the method is public and the grid's
    // callback calls it directly. The bound check covers an entry past the category's items.
    if (cooldown_ > 0.0 || Movies::IsActive() || entry >= items.items.size())
        return;
    const bool third = Core::CurrentGame() == 2;
    // While the third game's videos are closed, each of them is refused here, whatever its own
    // unlock state.
    if (third && category_ == VideoCategory && !Menu::VideoGalleryOpen()) {
        Menu::PlayMenuEventSound(8);
        return;
    }
    const Menu::UnlockItem& item = items.items[entry];
    // A refusal starts no cooldown, so another item can be tried at once. Items with a price also
    // bring up a popup whose single choice closes it; the others just play the sound.
    if (!Menu::IsItemUnlocked(item)) {
        Menu::PlaySlotSound(1, third ? 0x190007 : 0x190005);
        if (item.hasCredits) {
            CancelInteractionOfList(Widgets());
            std::vector<PopupChoice> choices(1);
            choices[0].label = Engine::Text::LookupPackageString("SGPS2.TQB", 26);
            choices[0].action = [] { Menu::Command::Post(Menu::Command::Action(Menu::MenuAction::ClosePopup)); };
            Menu::Command::Post(Menu::Command::ShowPopup(MakeChoicePopup(
                Engine::Text::FormatLocalized(Engine::Text::LookupPackageString("MENU.TQB", 10)), std::move(choices))));
        }
        return;
    }
    CancelInteractionOfList(Widgets());
    // An item with a movie name is requested by that name. Otherwise the category's kind and a
    // number counted from one are used, so entry 0 asks for number 1.
    if (!item.movie.empty()) {
        Movies::MovieRequest& request = Movies::Request();
        request.galleryNext = category_ != VideoCategory;
        request.folderChosen = false;
        Movies::RequestMovie(item.movie, true, category_ != VideoCategory, true, Menu::CurrentMovieLanguage);
    } else {
        Movies::RequestMovieById(static_cast<std::int32_t>(items.movieKind), static_cast<std::int32_t>(entry + 1), true,
                                 true);
    }
    // Set at the request but not counted down while the movie is active, so the press that ends a
    // movie cannot start the next one straight away.
    cooldown_ = Cooldown;
    Menu::PlayMenuEventSound(3);
}

} // namespace Engine::UI
