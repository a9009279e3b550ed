// The tutorial page's box and its refusal of input, the two message boxes and the script choice page,
// built by the page factory for their ids.
#include "menus/MenuFixture.h"

#include "core/config/Settings.h"
#include "menus/PageFactory.h"
#include "menus/ScriptMenus.h"
#include "menus/pages/TutorialPages.h"
#include "subtitles/Subtitles.h"
#include "support/WidgetFinder.h"
#include "text/EngineText.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/Page.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
namespace kt = Karnwick::Testing;
using Karnwick::Testing::MenuTest;

// Builds real pages instead of those of a test's page builder. The settings, the page builder and
// the active cues are global, so they are saved or cleared around each test.
class TutorialPagesTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // Returns the builder that was set before, which is kept for TearDown. It comes after the
        // base SetUp, so that a builder set there is the one replaced and later restored.
        previous_ = Menu::SetPageBuilderForTesting(nullptr);
        settings_ = Engine::Config::CurrentSettings().game;
    }
    // Undoes SetUp in reverse, with the base last. The cues are cleared because the list holds
    // pointers into a test's own data.
    void TearDown() override {
        Engine::Subtitles::ActiveCues().clear();
        Engine::Config::CurrentSettings().game = settings_;
        Menu::SetPageBuilderForTesting(previous_);
        MenuTest::TearDown();
    }
    static std::unique_ptr<Engine::UI::Page> Build(int id) {
        // The page is chosen by the controller's current id and not by an argument, so the id must
        // be set before the build.
        Menu::Controller().currentId = id;
        return Menu::BuildPage();
    }
    // The tutorial's box and its text.
    static const Engine::UI::Container& Box(const Engine::UI::Page& page) {
        // A cast to a reference throws std::bad_cast when the first widget is no container, so a
        // changed page structure stops the test instead of reading a wrong widget.
        return dynamic_cast<const Engine::UI::Container&>(*page.Widgets()[0]);
    }
    static const Engine::UI::Text& BoxText(const Engine::UI::Page& page) {
        return dynamic_cast<const Engine::UI::Text&>(*(*Box(page).Children())[0]);
    }
    // The answer each button of the page posts, in order (a popup answers once: a fresh page each).
    static std::vector<std::int64_t> Answers(int id, std::uint32_t token) {
        std::vector<std::int64_t> answers;
        // The page made for this count is gone at the end of the statement. Only the number is
        // kept, and no button pointer outlives its page.
        const std::size_t count = kt::FindWidgets<Engine::UI::Button>(Build(id)->Widgets()).size();
        for (std::size_t i = 0; i < count; ++i) {
            const std::unique_ptr<Engine::UI::Page> page = Build(id);
            // Cleared after the build and just before the press, so that the count below covers
            // this button alone.
            Menu::Controller().commands.clear();
            kt::FindWidgets<Engine::UI::Button>(page->Widgets())[i]->Activate(false);
            const auto& commands = Menu::Controller().commands;
            EXPECT_EQ(commands.size(), 1u);
            // EXPECT does not stop the function, so this keeps the lines below from reading a
            // first command that may not exist. The button's answer is then left out of the
            // result.
            if (commands.size() != 1)
                continue;
            EXPECT_EQ(commands[0].kind, Menu::CommandKind::AnswerScript);
            EXPECT_EQ(commands[0].first, token);
            answers.push_back(commands[0].second);
        }
        Menu::Controller().commands.clear();
        return answers;
    }
    static bool ShowsText(Engine::UI::Page& page, const std::string& text) {
        for (Engine::UI::Text* widget : kt::FindWidgets<Engine::UI::Text>(page.Widgets()))
            if (widget->Label() == text)
                return true;
        return false;
    }

    Menu::PageBuilder previous_ = nullptr;
    Engine::Config::GameSettings settings_;
};

TEST_F(TutorialPagesTest, TheTutorialBoxGrowsUpwardsWithTheTextSize) {
    struct Case {
        int textSize;
        float top, size;
    };
    // The bottom edge stays at 432 while the height grows with the text: 432 - 320 = 112 at size
    // 100, and 432 - 264 = 168 at 150, which is 1.5 times as much. The letter size follows the
    // same factor, 0.0375 * 1.5 = 0.05625.
    for (const Case c : {Case{100, 320.0f, 0.0375f}, Case{150, 264.0f, 0.05625f}}) {
        SCOPED_TRACE(c.textSize);
        Engine::Config::CurrentSettings().game.textSize = c.textSize;
        // The text and its size are set before the build, as the box is measured and placed from
        // them.
        Menu::Controller().tutorialText = "Hold to climb";
        const std::unique_ptr<Engine::UI::Page> page = Build(Menu::TutorialId);
        ASSERT_NE(page, nullptr);
        const Engine::UI::Rect box = Box(*page).placement;
        // The box is centred: 2 * 0.1171875 + 0.765625 = 1, so the margins left and right are
        // equal.
        EXPECT_FLOAT_EQ(box.x, 0.1171875f);
        EXPECT_FLOAT_EQ(box.w, 0.765625f);
        EXPECT_NEAR(box.y * 480.0f, c.top, 1e-3f);
        EXPECT_NEAR((box.y + box.h) * 480.0f, 432.0f, 1e-3f);
        EXPECT_EQ(Box(*page).verticalAlignment, 2u) << "the text sits at the bottom";
        const Engine::UI::TextStyle& style = BoxText(*page).Style();
        EXPECT_EQ(BoxText(*page).Label(), "Hold to climb");
        EXPECT_FLOAT_EQ(style.size, c.size);
        EXPECT_EQ(style.alignment, 1);
        EXPECT_EQ(style.shadow, 1);
        EXPECT_EQ(style.shadowColour, 0xFF000000u);
        EXPECT_EQ(style.gameGlyphs, 1);
        EXPECT_EQ(style.fontSelector, 1);
    }
}

TEST_F(TutorialPagesTest, ASubtitleOnScreenLiftsTheBoxAboveIt) {
    // Static because the list of active cues stores only its address, which stays there until
    // TearDown, after the test's locals have ended.
    static const Engine::Subtitles::Cue cue{0.0f, 2.0f, true, "", "Hi"};
    Engine::Subtitles::ActiveCues().push_back(&cue);
    Engine::Config::CurrentSettings().game.textSize = 100;
    // Without a subtitle face: line 1.2, descent 0.25, cap 0.7 at s = 0.036.
    const float bottom = (0.93f - 0.036f * (0.45f * 0.25f + 1.2f + 0.7f + 0.32f)) * 480.0f - 6.0f;
    EXPECT_NEAR(bottom, 400.09f, 0.01f);
    std::unique_ptr<Engine::UI::Page> page = Build(Menu::TutorialId);
    EXPECT_NEAR((Box(*page).placement.y + Box(*page).placement.h) * 480.0f, bottom, 1e-3f);

    // The cue stays active, so the box drops back because of the setting alone. The page is built
    // again because the placement is compared on a fresh page.
    Engine::Config::CurrentSettings().game.subtitlesEnabled = false;
    page = Build(Menu::TutorialId);
    EXPECT_NEAR((Box(*page).placement.y + Box(*page).placement.h) * 480.0f, 432.0f, 1e-3f) << "subtitles off";
}

TEST_F(TutorialPagesTest, TheTutorialTakesNoInputShowsNoPointerAndPlaysNoSound) {
    const std::unique_ptr<Engine::UI::Page> page = Build(Menu::TutorialId);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->ShowsPointer());
    EXPECT_FALSE(page->PlaysMenuSounds());
    EXPECT_TRUE(page->DrawsWithBackdrop());
    Engine::Platform::Event key;
    key.kind = Engine::Platform::EventKind::KeyDown;
    key.scancode = 40; // Return
    Engine::Platform::Event click;
    click.kind = Engine::Platform::EventKind::MouseButtonDown;
    click.mouseButton = 1;
    Engine::Platform::Event pad;
    pad.kind = Engine::Platform::EventKind::GamepadButtonDown;
    pad.gamepadButton = 0;
    // Keyboard, mouse and gamepad are each tried with an input that would press a button
    // elsewhere. False means that the page leaves the event unhandled.
    for (const Engine::Platform::Event& event : {key, click, pad})
        EXPECT_FALSE(page->HandleEvent(event, {0.5f, 0.5f}));
}

TEST_F(TutorialPagesTest, MessageBoxesShowTheirEngineTextWithOneOkAnsweringOne) {
    // The request comes first because the pages' answers carry its token, which Answers compares.
    // The presses only post commands, so one request serves both pages.
    const std::uint32_t token = Menu::BeginScriptRequest();
    ASSERT_NE(token, 0u);
    struct Case {
        int id;
        const char* key;
    };
    for (const Case c : {Case{44, "ProfileUnavailable"}, Case{45, "NoSavedGames"}}) {
        SCOPED_TRACE(c.id);
        const std::unique_ptr<Engine::UI::Page> page = Build(c.id);
        ASSERT_NE(page, nullptr);
        // An unknown key reads "!MISSING!". Without this check a page that shows the same marker
        // would pass the comparison below.
        EXPECT_NE(Engine::Text::LookupEngineText(c.key), "!MISSING!");
        EXPECT_TRUE(ShowsText(*page, Engine::Text::LookupEngineText(c.key)));
        // A single 1 proves two things: the page has just one button, and its answer is 1.
        EXPECT_EQ(Answers(c.id, token), std::vector<std::int64_t>{1});
    }
}

TEST_F(TutorialPagesTest, TheScriptChoicePageOffersItsNonEmptyChoicesAndMarksTheDefault) {
    const std::uint32_t token = Menu::BeginScriptRequest();
    // A reference to the shared request, so these values are what the page reads. They are filled
    // in before the build.
    Menu::ScriptMessage& message = Menu::ScriptRequests().message;
    message.text = "Open the gate?";
    message.choice[0].clear();
    message.choice[1] = "Yes";
    message.choice[2] = "Later";
    // Counts the choices and not the buttons: choice 2 is "Later", which becomes button 1 because
    // the empty choice 0 gets no button.
    message.defaultChoice = 2;
    const std::unique_ptr<Engine::UI::Page> page = Build(46);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ShowsText(*page, "Open the gate?"));
    const std::vector<Engine::UI::Button*> buttons = kt::FindWidgets<Engine::UI::Button>(page->Widgets());
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->Label(), "Yes");
    EXPECT_EQ(buttons[1]->Label(), "Later");
    EXPECT_EQ(buttons[0]->focusRequest, 0);
    EXPECT_EQ(buttons[1]->focusRequest, 1) << "the default choice";
    // The answer is the choice's index plus one, not the button's place: "Yes" is choice 1 and
    // answers 2, "Later" is choice 2 and answers 3. Even choice 0 would answer 1, which keeps
    // clear of the refused 0.
    EXPECT_EQ(Answers(46, token), (std::vector<std::int64_t>{2, 3}));
}

} // namespace
