// The extra features page's entries by game and archive content, the video entry's lock, the dust
// credits, and the hidden sequence: its pauses, wrong inputs, focus loss and the saturating credits.
#include "menus/pages/ExtraFeatures.h"

#include "menus/pages/DustCredits.h"
#include "profiles/RaceRecords.h"
#include "support/GamePageScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::UI::ExtraFeatures;
using Strings = std::vector<std::string>;

// The two credits texts differ on purpose: the button's label then reveals which section a game's
// page took it from.
void SetExtraTexts() {
    GamePageScope::SetMenuTexts({{"P_ExtraFeatures", "Video Gallery", "Video Gallery"},
                                 {"P_ExtraFeatures", "Artwork Gallery", "Artwork Gallery"},
                                 {"P_ExtraFeatures", "Weapon Gallery", "Weapon Gallery"},
                                 {"P_ExtraFeatures", "Credits", "Credits"},
                                 {"P_ExtraFeatures", "Back", "Back"},
                                 {"P_ExtraFeatures", "DustCredits", "Dust"},
                                 {"P_Options", "Credits", "Options Credits"}});
}

// Up, Up, Down, Down, Left, Right, Left, Right, then E (action 3 in the default bindings).
const int SequenceKeys[] = {82, 82, 81, 81, 80, 79, 80, 79, 8};

// Sends the keys from index from up to, but not including, to, and runs the given number of
// updates after each key, the last one too. A start above 0 lets a test continue a sequence or
// begin in its middle.
void Enter(ExtraFeatures& page, int from, int to, int updatesBetween = 0) {
    for (int i = from; i < to; ++i) {
        page.HandleEvent(KeyPress(SequenceKeys[i]), {});
        for (int u = 0; u < updatesBetween; ++u)
            page.Update({});
    }
}

// Searches the whole widget tree with a list of child lists still to visit, so depth does not
// matter. Null means that there is no dust widget or that there is more than one; a result
// therefore also proves it is the sole one.
const Engine::UI::DustCredits* DustOf(const ExtraFeatures& page) {
    const Engine::UI::ChildList* footer = nullptr;
    std::vector<const Engine::UI::DustCredits*> found;
    std::vector<const Engine::UI::ChildList*> lists{&page.Widgets()};
    while (!lists.empty()) {
        footer = lists.back();
        lists.pop_back();
        for (std::size_t i = 0; i < footer->size(); ++i) {
            const Engine::UI::Drawable* w = (*footer)[i];
            // A child list may hold empty slots, which must be passed over before the casts and
            // the call to Children().
            if (w == nullptr)
                continue;
            if (const auto* dust = dynamic_cast<const Engine::UI::DustCredits*>(w))
                found.push_back(dust);
            if (const Engine::UI::ChildList* children = w->Children())
                lists.push_back(children);
        }
    }
    return found.size() == 1 ? found.front() : nullptr;
}

TEST(ExtraFeaturesTest, TheSecondGameListsFourEntriesAndTheMapsWithTheirContent) {
    GamePageScope scope(1);
    SetExtraTexts();
    EXPECT_EQ(LabelsOf(ButtonsOf(ExtraFeatures().Widgets())),
              (Strings{"Video Gallery", "Artwork Gallery", "Weapon Gallery", "Credits", "Back"}));
    // The page decides on its entries when it is built, so the flag is set between the two pages:
    // the first, a temporary, lacks the maps entry and the second has it at the top.
    Engine::Profiles::MultiplayerMapsPresent = true;
    ExtraFeatures page;
    EXPECT_EQ(LabelsOf(ButtonsOf(page.Widgets())),
              (Strings{"Multiplayer Maps", "Video Gallery", "Artwork Gallery", "Weapon Gallery", "Credits", "Back"}));
    EXPECT_EQ(page.VideoGalleryButton()->enabled, 1);
    EXPECT_EQ(DustOf(page), nullptr);
}

TEST(ExtraFeaturesTest, TheThirdGameWithRacesLocksItsVideosAndShowsTheDustCredits) {
    GamePageScope scope(2);
    SetExtraTexts();
    // The races flag and the credits are set before the page is built, because its entries and
    // first label come from them.
    Engine::Profiles::ChariotRacesAvailable = true;
    Engine::Menu::DustCredits() = 600;
    ExtraFeatures page;
    // The third game lists no weapon gallery even though its text is set, and its credits label
    // comes from the options section.
    EXPECT_EQ(LabelsOf(ButtonsOf(page.Widgets())),
              (Strings{"Chariot races", "Video Gallery", "Artwork Gallery", "Options Credits", "Back"}));
    EXPECT_EQ(page.VideoGalleryButton()->enabled, 0);
    const Engine::UI::DustCredits* dust = DustOf(page);
    ASSERT_NE(dust, nullptr);
    EXPECT_EQ(dust->Label().Label(), "Dust 600");
    EXPECT_EQ(dust->Label().Style().alignment, 2);

    // The shift is done on a 64-bit one because bit 32 lies outside a 32-bit int.
    Engine::Menu::Unlocks().bits[0] |= std::uint64_t{1} << 32;
    Engine::Menu::DustCredits() = 650;
    // One layout refreshes both the lock and the dust label on the existing widgets, so the
    // pointer found earlier stays usable.
    page.Layout({});
    EXPECT_EQ(page.VideoGalleryButton()->enabled, 1) << "bit 32";
    EXPECT_EQ(dust->Label().Label(), "Dust 650");
}

TEST(ExtraFeaturesTest, TheSequenceSaturatesTheCreditsAndOpensTheVideosAtTheNextLayout) {
    GamePageScope scope(2);
    SetExtraTexts();
    // This is 47 below the largest 32-bit int, so an award above 47 would overflow unless the sum
    // is held at the maximum.
    Engine::Menu::DustCredits() = 2147483600;
    ExtraFeatures page;
    Enter(page, 0, 4);
    page.HandleEvent(KeyPress(4), {}); // A: a wrong input does not reset
    // Another Up where Left is expected. Like the A before it, it neither advances the position
    // from 4 nor sets it back.
    page.HandleEvent(KeyPress(82), {});
    EXPECT_EQ(page.SequencePosition(), 4u);
    // One update fewer than the limit passes after each key, the longest pause that still keeps
    // the sequence alive. Finishing it returns the position to 0, ready for a new run.
    Enter(page, 4, 9, ExtraFeatures::IdleLimit - 1);
    EXPECT_EQ(page.SequencePosition(), 0u);
    EXPECT_EQ(Engine::Menu::DustCredits(), 2147483647);
    EXPECT_TRUE(Engine::Menu::ExtraUnlockFlag());
    // The unlock flag is already set here, but the button's enabled state is brought up to date in
    // Layout.
    EXPECT_EQ(page.VideoGalleryButton()->enabled, 0) << "until the next layout";
    page.Layout({});
    EXPECT_EQ(page.VideoGalleryButton()->enabled, 1);
}

TEST(ExtraFeaturesTest, PausesOfThirtyUpdatesAndFocusLossStartTheSequenceOver) {
    GamePageScope scope(2);
    SetExtraTexts();
    Engine::Menu::DustCredits() = 10;
    ExtraFeatures page;
    // With the full limit of updates after each key, the progress is dropped before the next key
    // arrives, so all nine keys together earn nothing.
    Enter(page, 0, 9, ExtraFeatures::IdleLimit);
    EXPECT_EQ(Engine::Menu::DustCredits(), 10);

    Enter(page, 0, 5);
    EXPECT_EQ(page.SequencePosition(), 5u);
    Event lost;
    lost.kind = EventKind::WindowFocusLost;
    page.HandleEvent(lost, {});
    EXPECT_EQ(page.SequencePosition(), 0u);
    // These are the four keys that would have completed the sequence from position 5. After the
    // focus loss they start from 0, so the credits and the flag stay as they were.
    Enter(page, 5, 9);
    EXPECT_EQ(Engine::Menu::DustCredits(), 10);
    EXPECT_FALSE(Engine::Menu::ExtraUnlockFlag());
}

TEST(ExtraFeaturesTest, TheSecondGameHasNoSequence) {
    GamePageScope scope(1);
    SetExtraTexts();
    ExtraFeatures page;
    // The full sequence without pauses, which works in the third game, does not even move the
    // position here.
    Enter(page, 0, 9);
    EXPECT_EQ(page.SequencePosition(), 0u);
    EXPECT_FALSE(Engine::Menu::ExtraUnlockFlag());
}

} // namespace
