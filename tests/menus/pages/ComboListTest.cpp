// The combo list's tables by game and player form, its paging at the next layout with the arrows shown
// only where they lead on, and the move-key and description columns side by side.
#include "menus/pages/ComboList.h"

#include "ai/natives/gamestate/PlayerForm.h"
#include "support/GamePageScope.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Engine::UI::ComboList;

constexpr int RightKey = 79;
constexpr int LeftKey = 80;

// A page's table is fixed by the game and form it is built under, so a new ComboList is made after
// each change instead of reusing one.
TEST(ComboListTest, TheThirdGamesFormPicksItsTable) {
    GamePageScope scope(2);
    EXPECT_EQ(ComboList().PageCount(), 7u);
    // Set after the scope has begun and before the page is built; the same game then gives 6 pages
    // where it gave 7.
    Engine::AI::Natives::PlayerForm() = 1;
    ComboList alternate;
    EXPECT_EQ(alternate.PageCount(), 6u);
    EXPECT_EQ(alternate.CurrentPage().section, "P_Combo_1_Dark");
    GamePageScope first(1);
    EXPECT_EQ(ComboList().PageCount(), 10u) << "the form counts only in the third game";
}

// A key press or an arrow leaves a request, and the next Layout carries it out. The checks on both
// sides of Layout tell the request from the change.
TEST(ComboListTest, PagesChangeAtTheNextLayoutAndStopAtTheEnds) {
    GamePageScope scope(2);
    ComboList page;
    EXPECT_FALSE(page.PreviousHolder().IsVisible());
    EXPECT_TRUE(page.NextHolder().IsVisible());
    EXPECT_TRUE(page.HandleEvent(KeyPress(LeftKey), {})) << "consumed at the first page";
    page.Layout({});
    EXPECT_EQ(page.PageIndex(), 0u);

    EXPECT_TRUE(page.HandleEvent(KeyPress(RightKey), {}));
    EXPECT_EQ(page.PageIndex(), 0u) << "nothing before the layout";
    // The repeat arrives while the first press is still waiting for its layout. If it counted as a
    // press of its own, the page could end up at index 2 instead of 1.
    EXPECT_TRUE(page.HandleEvent(KeyPress(RightKey, true), {}));
    page.Layout({});
    EXPECT_EQ(page.PageIndex(), 1u) << "a repeat is consumed without effect";
    EXPECT_EQ(page.CurrentPage().section, "P_Combo_2");
    EXPECT_TRUE(page.PreviousHolder().IsVisible());

    // Five steps lead from index 1 to the last page, 6; the other three presses must leave the
    // page there.
    for (int i = 0; i < 8; ++i) {
        page.HandleEvent(KeyPress(RightKey), {});
        page.Layout({});
    }
    EXPECT_EQ(page.PageIndex(), 6u);
    EXPECT_FALSE(page.NextHolder().IsVisible());
    EXPECT_TRUE(page.PreviousHolder().IsVisible());

    // The arrow button takes the same route as the keys, so this change too needs a layout, from 6
    // to 5.
    page.PreviousArrow().Activate(false);
    page.Layout({});
    EXPECT_EQ(page.PageIndex(), 5u);
}

TEST(ComboListTest, ThreeMoveLinesAndTwoDescriptionsMakeThreeRows) {
    GamePageScope scope(2);
    // The texts are set before the page is built. The move keys end in two extra line breaks,
    // which must not add empty rows after C.
    GamePageScope::SetMenuTexts({{"P_Combo_3", "SubTitle", "Blades"},
                                 {"P_Combo_3", "Blade", "Blade"},
                                 {"P_Combo_3", "Move Keys", "A\nB\nC\n\n"},
                                 {"P_Combo_3", "Description", "one\ntwo"}});
    ComboList page;
    // Two steps from the first page reach the third, whose section holds the texts above.
    for (int i = 0; i < 2; ++i) {
        page.HandleEvent(KeyPress(RightKey), {});
        page.Layout({});
    }
    ASSERT_EQ(page.CurrentPage().section, "P_Combo_3");
    EXPECT_EQ(page.Subtitle().Label(), "Blades");
    std::vector<std::string> labels;
    // The body is read in child order: the heading, then a move and its description row by row.
    // Row three has no description line, yet it still gets an empty text as its second column.
    for (const Engine::UI::Text* text : TextsOf(*page.Body().Children()))
        labels.push_back(text->Label());
    EXPECT_EQ(labels, (std::vector<std::string>{"Blade", "A", "one", "B", "two", "C", ""}));
}

} // namespace
