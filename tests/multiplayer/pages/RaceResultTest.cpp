// The race result page built from the race session, driven like the menu controller drives it, and the
// row builder of result tables.
#include "multiplayer/pages/RaceResult.h"

#include "menus/PageFactory.h"
#include "multiplayer/pages/ChariotRaces.h"
#include "multiplayer/pages/RacePagesFixture.h"
#include "multiplayer/pages/TextRow.h"
#include "support/EventScript.h"
#include "support/PageHarness.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Texture.h"

#include <optional>

namespace race_result_test {

using namespace Karnwick::Testing;
using Engine::Menu::CommandKind;
using Engine::UI::Text;

// Posted() returns rows of std::int64_t, and a scoped enum does not convert to an integer by
// itself, so the kind is cast once here for the expected rows.
constexpr std::int64_t Action = static_cast<std::int64_t>(CommandKind::Action);

// Each test first writes the global race session with Session() and then calls Build(), which
// reads it; a page built earlier keeps the old texts. The base fixture clears the session before
// each test and puts the saved one back afterwards, so nothing has to be undone here.
class RaceResultTest : public RacePagesTest {
protected:
    // An empty improvement means the run set no record. Zero is different: a record with no
    // earlier time to beat, which shows "New Record!" without a gain line.
    void Session(std::int32_t state, std::uint64_t race, std::int32_t mode, std::uint64_t micros,
                 std::optional<std::uint64_t> improvement) {
        Engine::Profiles::ChariotRaceSession& session = Engine::Profiles::RaceSession();
        session.state = state;
        session.raceIndex = race;
        session.variant = mode;
        session.elapsedMicros = micros;
        session.result = improvement;
    }
    // Built the way the page factory's result is used: the builder fills a bare widget list, and
    // the page takes it over by move.
    static Engine::UI::Page Build() {
        Engine::UI::ChildList widgets;
        Engine::Menu::BuildRaceResult(widgets);
        return Engine::UI::Page(std::move(widgets));
    }
};

TEST_F(RaceResultTest, ShowsTheRaceTheTimeTheRecordAndTheMode) {
    constexpr std::uint32_t Heading = 0xFFFFF4D6u;
    constexpr std::uint32_t White = 0xFFFFFFFFu;
    constexpr std::uint32_t Record = 0xFFFFDD8Fu;
    constexpr std::uint32_t Gain = 0xFF90E088u;
    constexpr std::uint32_t Hard = 0xFFFF8470u;
    constexpr std::uint32_t Plain = 0xFFE8E1D1u;
    // One expected text, top to bottom; size is a fraction of the canvas height.
    struct Line {
        std::string label;
        std::uint32_t colour;
        float size;
    };
    // The cases cover the page's fallbacks. The race name needs a nonzero state and an index below
    // 3, otherwise the heading says "Chariot races"; the time also needs state 2, otherwise it is
    // dashes. Only mode 1 reads Hardcore: the improved record has mode 2 and still reads Normal.
    // The index 0x100000000 has zero low 32 bits, so cutting it to 32 bits would wrongly show
    // Ashgate.
    struct Case {
        const char* name;
        std::int32_t state;
        std::uint64_t race;
        std::int32_t mode;
        // Microseconds, cut down to milliseconds and not rounded: 83456789 is 83.456789 s, shown
        // as 01.23.456, where rounding would give 457. Likewise 61000999 ends in .000.
        std::uint64_t micros;
        // Milliseconds, unlike the time above: 1234 becomes (-00.01.234).
        std::optional<std::uint64_t> improvement;
        std::vector<Line> lines;
    };
    // On a canvas 480 high these are 26, 38, 20 and 21 pixels.
    const float h = 0.0541667f, t = 0.0791667f, r = 0.0416667f, m = 0.04375f;
    const Case cases[] = {
        {"Hardcore finish",
         2,
         0,
         1,
         83456789,
         std::nullopt,
         {{"Ashgate - Race Finished", Heading, h},
          {"Time: 01.23.456", White, t},
          {"Mode: Hardcore", Hard, m}}},
        {"first record",
         2,
         1,
         0,
         83456789,
         0,
         {{"Sewer - Race Finished", Heading, h},
          {"Time: 01.23.456", White, t},
          {"New Record!", Record, r},
          {"Mode: Normal", Plain, m}}},
        {"improved record",
         2,
         2,
         2,
         61000999,
         1234,
         {{"Canyon - Race Finished", Heading, h},
          {"Time: 01.01.000", White, t},
          {"New Record!", Record, r},
          {"(-00.01.234)", Gain, r},
          {"Mode: Normal", Plain, m}}},
        {"started only",
         1,
         1,
         1,
         5000000,
         std::nullopt,
         {{"Sewer - Race Finished", Heading, h}, {"Time: --.--.---", White, t}, {"Mode: Hardcore", Hard, m}}},
        {"no race",
         0,
         0,
         0,
         83456789,
         std::nullopt,
         {{"Chariot races - Race Finished", Heading, h},
          {"Time: --.--.---", White, t},
          {"Mode: Normal", Plain, m}}},
        {"index 3",
         2,
         3,
         1,
         83456789,
         std::nullopt,
         {{"Chariot races - Race Finished", Heading, h},
          {"Time: --.--.---", White, t},
          {"Mode: Hardcore", Hard, m}}},
        {"index far outside",
         2,
         0x100000000ull,
         0,
         83456789,
         std::nullopt,
         {{"Chariot races - Race Finished", Heading, h},
          {"Time: --.--.---", White, t},
          {"Mode: Normal", Plain, m}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session(c.state, c.race, c.mode, c.micros, c.improvement);
        const Engine::UI::Page page = Build();
        // Holds plain pointers into the page, so the page must outlive it. The button's caption is
        // not among the texts, hence the separate check of its label below.
        const VisibleWidgets visible(page.Widgets());
        // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(visible.texts.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(c.lines[i].label);
            const Text& text = *visible.texts[i];
            EXPECT_EQ(text.Label(), c.lines[i].label);
            EXPECT_EQ(text.Style().colour, c.lines[i].colour);
            EXPECT_NEAR(text.Style().size, c.lines[i].size, 1e-6f);
            EXPECT_EQ(text.Style().alignment, 1);
            EXPECT_EQ(text.Style().shadow, 1);
            EXPECT_EQ(text.Style().shadowDx, 1.0f);
            EXPECT_EQ(text.Style().shadowDy, 1.0f);
        }
        ASSERT_EQ(visible.buttons.size(), 1u);
        EXPECT_EQ(visible.buttons[0]->Label(), "Exit to menu");
    }
}

TEST_F(RaceResultTest, ThePanelAndItsTwoSeparatorLines) {
    Session(2, 0, 0, 83456789, std::nullopt);
    const Engine::UI::Page page = Build();
    ASSERT_EQ(page.Widgets().size(), 1u);
    const auto* root = dynamic_cast<const Engine::UI::Container*>(page.Widgets()[0]);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->drawPanel, 1);
    EXPECT_EQ(root->direction, 0u);
    EXPECT_EQ(root->verticalAlignment, 1u);
    // The panel is centred: 2 x 0.14375 + 0.7125 = 1 across, and 2 x 0.075 + 0.85 = 1 down.
    EXPECT_NEAR(root->placement.x, 0.14375f, 1e-6f);
    EXPECT_NEAR(root->placement.y, 0.075f, 1e-6f);
    EXPECT_NEAR(root->placement.w, 0.7125f, 1e-6f);
    EXPECT_NEAR(root->placement.h, 0.85f, 1e-6f);
    std::vector<const Engine::UI::Texture*> lines;
    // Looks at the root's direct children only, so a separator moved into a nested container would
    // fail the count.
    for (std::size_t i = 0; i < root->OwnChildren().size(); ++i)
        if (const auto* line = dynamic_cast<const Engine::UI::Texture*>(root->OwnChildren()[i]))
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // The same gold twice, the second fainter: alpha 0xB4 (180), then 0x64 (100).
    const std::uint32_t tints[] = {0xB4DDB460u, 0x64DDB460u};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lines[i]->image, (Engine::UI::ImageSource{0xCB000FBFu, 0}));
        EXPECT_EQ(lines[i]->colour, tints[i]);
        EXPECT_NEAR(lines[i]->preferred.w, 0.625f, 1e-6f);
        // One pixel row on a canvas 480 high.
        EXPECT_NEAR(lines[i]->preferred.h, 1.0f / 480.0f, 1e-7f);
    }
}

TEST_F(RaceResultTest, TheFocusStartsOnExitWhichQuitsToTheMainMenuWhileEscapeGoesBack) {
    Session(2, 0, 1, 83456789, 1234);
    Engine::UI::Page page = Build();
    PageHarness harness(page);
    // The pointer starts in the corner, outside the panel, so finding it inside the button after a
    // frame shows that the initial focus moved it there.
    harness.SetPointer({0.0f, 0.0f}, false);
    // The first layout gives the widgets their bounds before the frame runs.
    harness.Layout();
    harness.Frame();
    // The temporary collector dies at once, but the button belongs to the page and stays valid.
    Engine::UI::Button* exit = VisibleWidgets(page.Widgets()).buttons.at(0);
    ASSERT_TRUE(exit->Bounds());
    EXPECT_TRUE(Engine::UI::RectContains(*exit->Bounds(), harness.Pointer()));
    EXPECT_EQ(exit->normalColour, 0xFFE8E1D1u);
    EXPECT_EQ(exit->highlightColour, 0xFFFFF4D6u);
    EXPECT_EQ(exit->pulse, 0);

    EventScript script;
    // Both keys go to one page: Escape only queues a command here, as no menu controller runs to
    // act on it, so Return still reaches the button.
    script.Key(Scancode::Escape).Key(Scancode::Return);
    harness.Send(script);
    // Compares the whole queue, which SetUp emptied, so an extra or reordered command fails too.
    EXPECT_EQ(Posted(), (std::vector<std::vector<std::int64_t>>{{Action, 0, 0}, {Action, 7, 0}}))
        << "GoBack, then QuitToMainMenu";
}

TEST_F(RaceResultTest, TheFactoryBuildsBothRacePages) {
    // A null builder makes BuildPage() use the real factory. The base fixture does not restore the
    // builder or the page id, so this test saves both and puts them back at its end.
    const Engine::Menu::PageBuilder previous = Engine::Menu::SetPageBuilderForTesting(nullptr);
    const int id = Engine::Menu::Controller().currentId;
    Session(2, 2, 1, 83456789, std::nullopt);
    Engine::Menu::Controller().currentId = 15;
    const std::unique_ptr<Engine::UI::Page> result = Engine::Menu::BuildPage();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(VisibleWidgets(result->Widgets()).Labels().front(), "Canyon - Race Finished");
    Engine::Menu::Controller().currentId = 29;
    const std::unique_ptr<Engine::UI::Page> races = Engine::Menu::BuildPage();
    // The cast also yields null for a null page, so this one check covers a page that was not
    // built.
    EXPECT_NE(dynamic_cast<Engine::UI::ChariotRaces*>(races.get()), nullptr);
    Engine::Menu::Controller().currentId = id;
    Engine::Menu::SetPageBuilderForTesting(previous);
}

TEST(TextRowTest, ThreeTextsInAWeightedRow) {
    Engine::UI::Container parent(0);
    std::array<Text*, 3> out{};
    // The size is given in pixels of a 480-high canvas and stored as a fraction: 18 / 480 =
    // 0.0375.
    Engine::UI::AddTextRow(out, parent, "Player", "3", "1", 18.0f, 0xFF123456u);
    ASSERT_EQ(parent.OwnChildren().size(), 1u);
    auto* row = dynamic_cast<Engine::UI::Container*>(parent.OwnChildren()[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->direction, 1u);
    EXPECT_NEAR(row->spacing, 0.0125f, 1e-7f);
    ASSERT_EQ(row->OwnChildren().size(), 3u);
    ASSERT_EQ(row->ChildLayouts().size(), 3u);
    const char* labels[] = {"Player", "3", "1"};
    const float weights[] = {2.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The out array must point at the row's own children in column order, so that a caller can
        // change a text later.
        EXPECT_EQ(out[i], row->OwnChildren()[i]);
        EXPECT_EQ(out[i]->Label(), labels[i]);
        EXPECT_NEAR(out[i]->Style().size, 18.0f / 480.0f, 1e-7f);
        EXPECT_EQ(out[i]->Style().colour, 0xFF123456u);
        EXPECT_EQ(out[i]->Style().shadow, 1);
        EXPECT_EQ(out[i]->Style().shadowDx, 1.0f);
        EXPECT_EQ(out[i]->Style().shadowDy, 1.0f);
        // The first column, the name, has alignment 0, unlike the two number columns.
        EXPECT_EQ(out[i]->Style().alignment, i == 0 ? 0 : 1);
        EXPECT_EQ(row->ChildLayouts()[i].child, out[i]);
        EXPECT_EQ(row->ChildLayouts()[i].weight, weights[i]);
    }
}

} // namespace race_result_test
