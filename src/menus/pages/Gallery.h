// The galleries of the second and third game (menu ids 32 to 41): a grid of the unlockables of one
// category that plays an unlocked item's movie or picture and refuses a locked one (telling the price
// of items bought with dust credits); the weapon gallery pages through its six weapon categories and
// remembers its page and scroll. Also the artwork gallery menus (31, and the third game's 34 and 36).
#pragma once

#include "menus/Unlocks.h"
#include "ui/widgets/ChildList.h"
#include "ui/widgets/Page.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Engine::Menu {

// The weapon gallery's page (0..5) and scroll start, kept in the controller's gallery position while
// the program runs (cleared at start-up).
struct WeaponGalleryState {
    std::uint64_t& page;
    std::uint64_t& scrollStart;
};
WeaponGalleryState WeaponGallery();

// The plain page of buttons of an artwork gallery menu (31, 34 or 36).
UI::ChildList BuildArtworkGalleryMenu(int menuId);
// The page of a gallery menu id 31..41 of the current game.
std::unique_ptr<UI::Page> MakeGalleryPage(int menuId);

} // namespace Engine::Menu

namespace Engine::UI {

class Button;
class Container;
class Text;
class ThumbnailGrid;

class Gallery : public Page {
public:
    static constexpr double Cooldown = 0.5;
    static constexpr int WeaponPages = 6;

    // A gallery of the category (0..14); the weapon gallery gets the state and shows its page.
    Gallery(std::uint32_t category, std::optional<Menu::WeaponGalleryState> weapons);
    // The weapon gallery keeps its page and scroll; the keep-sound flag goes back as it was found.
    ~Gallery() override;

    // Counts the cooldown down, unless a movie plays.
    void Update(const FrameState& frame) override;
    // Swallows input during the cooldown and movies; the shoulders turn the weapon pages.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;
    // Refills the grid when the unlocks changed, shows the scroll and page arrows that lead on, and sets
    // the third game's hover caption.
    void Layout(const PointerState& state) override;

    // Fills the grid from the category's items, at the row of `start`.
    void Rebuild(std::size_t start);
    // Turns the weapon page by `delta` (nothing outside 0..5 or outside the weapon gallery).
    void SwitchWeaponPage(int delta);
    // Plays the entry's movie or refuses it.
    void ActivateItem(std::size_t entry);

    std::uint32_t Category() const { return category_; }
    int WeaponPage() const { return weaponPage_; }
    ThumbnailGrid& Grid() const { return *grid_; }
    Container& UpHolder() const { return *upHolder_; }
    Container& DownHolder() const { return *downHolder_; }
    Container* LeftHolder() const { return leftHolder_; }
    Container* RightHolder() const { return rightHolder_; }
    Button& UpButton() const { return *upButton_; }
    Button& DownButton() const { return *downButton_; }
    Text* Caption() const { return caption_; }
    Text* Subtitle() const { return subtitle_; }

private:
    // Switches without touching the focus; false when the page would leave 0..5.
    bool TurnWeaponPage(int delta);

    std::uint32_t category_;
    std::optional<Menu::WeaponGalleryState> weapons_;
    int weaponPage_ = 0;
    ThumbnailGrid* grid_ = nullptr;
    Text* subtitle_ = nullptr;
    Text* caption_ = nullptr;
    Container* upHolder_ = nullptr;
    Container* downHolder_ = nullptr;
    Container* leftHolder_ = nullptr;
    Container* rightHolder_ = nullptr;
    Button* upButton_ = nullptr;
    Button* downButton_ = nullptr;
    Button* leftArrow_ = nullptr;
    Button* rightArrow_ = nullptr;
    bool savedKeepSound_ = false;
    double cooldown_ = Cooldown;
    Menu::UnlockWords snapshotWords_{};
    std::int32_t snapshotCredits_ = 0;
    std::array<std::string, 2> captionTexts_;
    // The entry whose caption shows: none, or a refill that asks for the caption to be set again.
    static constexpr std::size_t NoEntry = static_cast<std::size_t>(-1);
    static constexpr std::size_t RefilledEntry = static_cast<std::size_t>(-2);
    std::size_t captionEntry_ = RefilledEntry;
};

} // namespace Engine::UI
