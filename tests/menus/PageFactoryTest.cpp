// The page factory's conditions, the tutorial's text, and the menus' drawing of the page and pointer.
#include "menus/MenuFixture.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/MenuDraw.h"
#include "menus/PageFactory.h"
#include "menus/options/VideoOptionsPage.h"
#include "menus/pages/Gallery.h"
#include "multiplayer/Session.h"
#include "profiles/RaceRecords.h"
#include "support/GamePageScope.h"
#include "support/MenuImageDouble.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::MenuTest;

// Tests that build pages straight from an id, using the real factory in place of the builder the
// base fixture works with. The content flags they switch are global and are put back afterwards.
class PageFactoryTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The base SetUp runs first, so the builder returned here is the one in force after it. It
        // is kept for TearDown and for the drawing test, which needs it again.
        previous_ = Menu::SetPageBuilderForTesting(nullptr); // the factory's own pages
    }
    void TearDown() override {
        // Undone before the base TearDown, which then finds the builder it left in place.
        Menu::SetPageBuilderForTesting(previous_);
        Engine::Profiles::ChariotRacesAvailable = races_;
        Engine::Profiles::MultiplayerMapsPresent = maps_;
        MenuTest::TearDown();
    }
    // The factory takes the id from the controller, not from an argument. The page is built but
    // not shown, and the id stays set afterwards.
    static std::unique_ptr<Engine::UI::Page> Build(int id) {
        Menu::Controller().currentId = id;
        return Menu::BuildPage();
    }
    static std::string Label(const Engine::UI::Page& page) {
        const auto* text = dynamic_cast<const Engine::UI::Text*>(page.Widgets()[0]);
        return text ? text->Label() : std::string("(no text)");
    }

    // The text in the tutorial's box.
    static std::string TutorialLabel(const Engine::UI::Page& page) {
        // Expects the page's first widget to be a container and that one's first child to be the
        // text. A different layout gives "(no text)", which a test can tell from a text that is
        // present but empty.
        const auto* box = dynamic_cast<const Engine::UI::Container*>(page.Widgets()[0]);
        const auto* text = box ? dynamic_cast<const Engine::UI::Text*>((*box->Children())[0]) : nullptr;
        return text ? text->Label() : std::string("(no text)");
    }

    Menu::PageBuilder previous_ = nullptr;

private:
    bool races_ = Engine::Profiles::ChariotRacesAvailable;
    bool maps_ = Engine::Profiles::MultiplayerMapsPresent;
};

TEST_F(PageFactoryTest, IdsWhoseContentIsMissingOrAbove46BuildNoPage) {
    // Each content flag is tried both ways with the same id, so the flag alone decides between
    // null and a page.
    Engine::Profiles::ChariotRacesAvailable = false;
    EXPECT_EQ(Build(29), nullptr);
    Engine::Profiles::ChariotRacesAvailable = true;
    EXPECT_NE(Build(29), nullptr);

    Engine::Profiles::MultiplayerMapsPresent = false;
    EXPECT_EQ(Build(5), nullptr);
    Engine::Profiles::MultiplayerMapsPresent = true;
    EXPECT_NE(Build(5), nullptr);
    // The replacement's start function reports an error and returns false, so page 8 cannot get
    // its session. The previous control is put back straight after that build.
    const Engine::Multiplayer::NetworkingControl previous =
        Engine::Multiplayer::SetNetworkingControlForTesting({[](std::string& error) {
                                                                 error = "no network";
                                                                 return false;
                                                             },
                                                             [] {}});
    EXPECT_EQ(Build(8), nullptr) << "no race session";
    Engine::Multiplayer::SetNetworkingControlForTesting(previous);

    // 46 is the last id with a page; 47 and -1 lie just outside the range at either end and give
    // null.
    EXPECT_EQ(Build(47), nullptr);
    EXPECT_EQ(Build(-1), nullptr);
    EXPECT_NE(Build(46), nullptr);
    EXPECT_NE(dynamic_cast<Engine::UI::VideoOptions*>(Build(24).get()), nullptr)
        << "every options page is built";
    EXPECT_TRUE(Menu::IsScriptMenuId(15));
    EXPECT_FALSE(Menu::IsScriptMenuId(12));
}

// Id 34 is the characters' gallery (category 0) in the first two games; in the third it is the menu of
// its two character galleries, 37 and 38.
TEST_F(PageFactoryTest, IdThirtyFourIsTheCharacterGalleryOrTheThirdGamesCharacterMenu) {
    const int savedGame = Engine::Core::App().gameIndex;
    for (const int game : {0, 1}) {
        SCOPED_TRACE(game);
        Engine::Core::App().gameIndex = game;
        const std::unique_ptr<Engine::UI::Page> page = Build(34);
        const auto* gallery = dynamic_cast<const Engine::UI::Gallery*>(page.get());
        ASSERT_NE(gallery, nullptr);
        EXPECT_EQ(gallery->Category(), 0u);
    }
    // The same id now gives a page that is no gallery, so the cast must fail while the page itself
    // exists.
    Engine::Core::App().gameIndex = 2;
    const std::unique_ptr<Engine::UI::Page> menu = Build(34);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(dynamic_cast<const Engine::UI::Gallery*>(menu.get()), nullptr);
    const std::vector<Engine::UI::Button*> buttons = Karnwick::Testing::ButtonsOf(menu->Widgets());
    ASSERT_EQ(buttons.size(), 3u) << "two galleries and Back";
    std::vector<std::pair<Menu::CommandKind, std::int64_t>> opened;
    for (Engine::UI::Button* button : buttons) {
        // Emptied before each button, so the commands read below were posted by this button and
        // not by the one before.
        Menu::Controller().commands.clear();
        button->Activate(false);
        for (const Menu::Command& command : Menu::Controller().commands)
            opened.emplace_back(command.kind, command.first);
    }
    // The posted commands were only inspected; clearing them keeps them from being carried out
    // later.
    Menu::Controller().commands.clear();
    // Compared in button order and by exact count, so a button that posts nothing, or posts twice,
    // fails as well.
    const std::vector<std::pair<Menu::CommandKind, std::int64_t>> expected{
        {Menu::CommandKind::OpenPage, 37}, {Menu::CommandKind::OpenPage, 38}, {Menu::CommandKind::Action, 0}};
    EXPECT_EQ(opened, expected) << "Back posts GoBack (action 0)";
    Engine::Core::App().gameIndex = savedGame;
}

TEST_F(PageFactoryTest, TheTutorialTakesItsTextOnce) {
    // The first build takes the text out of the controller, so it has to be set before each page
    // that should show one.
    Menu::Controller().tutorialText = "Hold to climb";
    const std::unique_ptr<Engine::UI::Page> first = Build(Menu::TutorialId);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TutorialLabel(*first), "Hold to climb");
    EXPECT_TRUE(Menu::Controller().tutorialText.empty());
    // The second page still has its box and text widget: the label is empty, not "(no text)".
    EXPECT_EQ(TutorialLabel(*Build(Menu::TutorialId)), "");
}

TEST_F(PageFactoryTest, ThePageIsDrawnInTheCanvasAndThePointerOnlyWhileTheMouseIsUsed) {
    Engine::Core::App().gameIndex = 0;
    Karnwick::Testing::MenuImageDouble images;
    images.AddMenuImage(3, 8, 8, 0xFFFFFFFFu);
    Menu::SetMenuWindowSizeForTesting(1920, 1080);
    // Show has to go through the base fixture's builder here, because its onBuild hook is what
    // puts the probe on the page. TearDown installing the same builder again changes nothing.
    Menu::SetPageBuilderForTesting(previous_);
    Karnwick::Testing::WidgetProbe* probe = nullptr;
    // The probe covers the page from 0 to 1 in both directions, so the edges of its quad are the
    // edges of the canvas.
    pages.onBuild = [&probe](Engine::UI::Page& page, int) {
        probe = Karnwick::Testing::AddProbe(page.Widgets(), "backdrop", nullptr,
                                            Engine::UI::Rect{0.0f, 0.0f, 1.0f, 1.0f});
        probe->focusable = false;
    };
    ASSERT_TRUE(Show(21));
    Menu::ControllerState& c = Menu::Controller();
    c.mouseInUse = false;
    Engine::Render::UIFrame frame;
    frame.width = 1920;
    frame.height = 1080;
    Menu::Draw(frame);
    // One quad is two triangles, hence six vertices; a pointer would add six more.
    ASSERT_EQ(frame.vertices.size(), 6u) << "the page's quad only";
    const auto [left, right] = std::minmax_element(frame.vertices.begin(), frame.vertices.end(),
                                                   [](const auto& a, const auto& b) { return a.x < b.x; });
    // The canvas is 4:3: at 1080 high it is 1440 wide, which leaves 240 on each side of 1920. 240
    // / 1920 = 0.125, and the right edge lies at 0.875.
    EXPECT_FLOAT_EQ(left->x, 0.125f);
    EXPECT_FLOAT_EQ(right->x, 0.875f);

    c.mouseInUse = true;
    // The middle of the canvas is also the middle of the window, so the pointer's corner is
    // expected at 0.5 in both directions.
    Menu::WarpPointer({0.5f, 0.5f}, Menu::ComputeCanvasViewport(1920.0f, 1080.0f), 1920.0f, 1080.0f);
    // Cleared so that the count below covers this draw alone.
    frame.vertices.clear();
    frame.batches.clear();
    Menu::Draw(frame);
    ASSERT_EQ(frame.vertices.size(), 12u) << "the page and the pointer";
    // The limits start the wrong way round, so the first vertex replaces all four.
    float minX = 1.0f, maxX = 0.0f, minY = 1.0f, maxY = 0.0f;
    // The page is drawn first and takes vertices 0 to 5; 6 to 11 are the pointer, which therefore
    // lies on top.
    for (std::size_t i = 6; i < 12; ++i) {
        minX = std::min(minX, frame.vertices[i].x);
        maxX = std::max(maxX, frame.vertices[i].x);
        minY = std::min(minY, frame.vertices[i].y);
        maxY = std::max(maxY, frame.vertices[i].y);
    }
    EXPECT_NEAR(minX, 0.5f, 1e-4f) << "its corner at the canvas pointer";
    EXPECT_NEAR(minY, 0.5f, 1e-4f);
    // The canvas is 640 x 480 units and fills 0.75 of the window's width. 35 / 640 * 0.75 of 1920
    // and 35 / 480 of 1080 both come to 78.75 pixels, so the pointer stays square.
    EXPECT_NEAR(maxX - minX, 35.0f / 640.0f * 0.75f, 1e-4f) << "35 units across";
    EXPECT_NEAR(maxY - minY, 35.0f / 480.0f, 1e-4f);

    // The mouse is still in use, so a frame without width has to suppress the pointer as well as
    // the page.
    frame.width = 0;
    frame.vertices.clear();
    Menu::Draw(frame);
    EXPECT_TRUE(frame.vertices.empty()) << "a frame without size";
}

} // namespace
