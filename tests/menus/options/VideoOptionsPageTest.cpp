// The Video options page: the resolution list per window mode and display, the pending record that only
// a kept change applies, the live gamma preview, the 10 s confirmation of a display or renderer change,
// the defaults, and an apply the renderer refuses.
#include "menus/PageFixture.h"

#include "VideoPageProbe.h"

#include "core/RendererSelection.h"
#include "core/config/Displays.h"
#include "core/config/VideoSettings.h"
#include "menus/PageFactory.h"
#include "menus/options/VideoOptionsPage.h"
#include "support/BlockedFile.h"
#include "support/FakeDisplays.h"
#include "support/SettingsHooksGuard.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

namespace UI = Engine::UI;
namespace Config = Engine::Config;
using Karnwick::Testing::FakeDisplay;
using Karnwick::Testing::FakeDisplays;
using Karnwick::Testing::FindButton;
using Karnwick::Testing::MenuPageTest;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::RowLabels;
using Karnwick::Testing::SettingsHooksGuard;
using Karnwick::Testing::Widgets;
using Sizes = std::vector<std::pair<int, int>>;

// What the renderer hooks saw.
struct RendererDouble {
    // What rendererReady answers. While it is false a confirmed change is applied and saved with
    // no ten second question, so the tests of that question set it to true.
    bool runs = false;
    // What applyVideoChange answers. False plays a renderer that refuses a change, and since the
    // page calls the same hook to restore, the restore is refused as well.
    bool follows = true;
    // Counts the hook calls of kind 2, before the answer is given, so a refused call counts too.
    int displayChanges = 0;
    // The -1 values match no ramp a test expects, so a comparison with the ramp cannot pass unless
    // an upload took place.
    std::array<float, 3> ramp{-1.0f, -1.0f, -1.0f}; // gamma, contrast, brightness of the last upload
};
// The hooks are lambdas without captures and reach their state through this object. It outlives a
// single test, which is why SetUp assigns a fresh one.
RendererDouble renderer;

// The lambdas read the double when they are called, not when they are installed, so a test can
// still change runs or follows after SetUp.
Config::SettingsHooks RecordingHooks() {
    Config::SettingsHooks hooks;
    hooks.rendererReady = [] { return renderer.runs; };
    hooks.applyGammaRamp = [](float gamma, float contrast, float brightness) {
        renderer.ramp = {gamma, contrast, brightness};
    };
    hooks.applyVideoChange = [](int kind, std::int32_t, std::int32_t) {
        // Other kinds are answered but not counted. A vsync change that is applied and then
        // reverted therefore shows as 2: one call for the apply and one for the way back.
        if (kind == 2)
            ++renderer.displayChanges;
        return renderer.follows;
    };
    return hooks;
}

// Puts the page over fake displays and recording hooks. A test normally calls Use, adjusts further
// settings, and only then builds the page, because the page takes its pending record from the
// settings as they are at that moment. Popups and posted commands are then read through Drain and
// answered through Press.
class VideoOptionsTest : public MenuPageTest {
protected:
    void SetUp() override {
        MenuPageTest::SetUp();
        renderer = {};
        // The selection is shared by the whole process and an apply writes a requested backend
        // into it, so it is saved here and put back in TearDown; otherwise a pending switch would
        // leak into the next test.
        savedSelection_ = Engine::Render::Selection();
        hooks_.emplace(RecordingHooks());
    }
    void TearDown() override {
        // Ends the guard before the selection is restored and the base class tears down, rather
        // than later when the members are destroyed.
        hooks_.reset();
        Engine::Render::Selection() = savedSelection_;
        MenuPageTest::TearDown();
    }

    // One display (id 1) with the modes (repeats and disorder included) and a 1920 x 1080 desktop, the
    // game's texts, and the video settings in that mode and size.
    void Use(int game, std::int32_t mode, int width, int height,
             std::vector<Config::ModeSize> modes = {{1024, 768}, {800, 600}, {1024, 768}, {640, 480}},
             std::optional<Config::ModeSize> desktop = Config::ModeSize{1920, 1080}) {
        UseGame(game);
        // The list is replaced, not extended, so a second call in the same test leaves just the
        // new display.
        displays_.displays = {FakeDisplay{1, "First", std::move(modes), desktop}};
        // Must follow the new fake list and come before a page is built, since the page offers the
        // sizes found by the last enumeration.
        ASSERT_TRUE(Config::EnumerateDisplays());
        // Display, mode and size are the fields set here. A test that needs another value, such as
        // gamma 80, writes it after this call and before it builds the page.
        Config::VideoSettings& video = Config::CurrentSettings().video;
        video.displayId = 1;
        video.displayMode = mode;
        video.width = width;
        video.height = height;
    }

    static UI::Container* Row(UI::VideoOptions& page, const std::string& label) {
        return Karnwick::Testing::VideoRow(page, label);
    }
    template <class T> static T* Control(UI::VideoOptions& page, const std::string& label) {
        return Karnwick::Testing::VideoControl<T>(page, label);
    }
    static std::string ValueText(UI::VideoOptions& page, const std::string& label) {
        return Karnwick::Testing::VideoValueText(page, label);
    }
    // Finds the button by its shown label. In these tests most labels are the text's section and
    // key joined by a dot, such as P_VideoMenu.VSync2, while a few such as Borderless are plain
    // words.
    static void Click(UI::VideoOptions& page, const std::string& label) {
        UI::Button* button = FindButton(page.Widgets(), label);
        ASSERT_NE(button, nullptr) << label;
        button->Activate(false);
    }
    // The countdown of the validation popup shown last, run on by seconds.
    void RunCountdown(float seconds) {
        // The popup stays in the fixture between calls, so a countdown can be run in parts, such
        // as 9.9 s and then 0.2 s.
        ASSERT_TRUE(Karnwick::Testing::RunVideoCountdown(popup.get(), seconds));
    }
    // True when the popup holds exactly one timed message that opens with the validation text and
    // its countdown line. Comparing the start also accepts the singular key Line4S. With no popup
    // the list is empty and the answer is false.
    bool ValidationShown() {
        const auto messages = popup ? Widgets<UI::TimedPopupMessage>(popup->OwnChildren())
                                    : std::vector<UI::TimedPopupMessage*>{};
        return messages.size() == 1 && messages[0]->Label().Label().starts_with(
                                           "VideoApplyValidation.Text\n\nVideoApplyValidation.Line4");
    }

    FakeDisplays displays_;

private:
    // Optional because the guard has to start in SetUp, after the double is reset, and end at a
    // chosen point in TearDown.
    std::optional<SettingsHooksGuard> hooks_;
    Engine::Render::RendererSelection savedSelection_;
};

TEST(VideoTexts, HundredthsAndResolutions) {
    struct Case {
        int value;
        const char* text;
    };
    // The cases at risk are 5, which needs a padding zero (0.05, not 0.5), and -25, where the
    // whole part -25 / 100 is 0 and carries no sign, so the minus has to be written separately.
    for (const Case c : {Case{100, "1.00"}, Case{0, "0.00"}, Case{5, "0.05"}, Case{137, "1.37"},
                         Case{200, "2.00"}, Case{-25, "-0.25"}})
        EXPECT_EQ(UI::FormatHundredths(c.value), c.text) << c.value;
    // 2000000000 / 100 is 20000000: eight digits, the point and two decimals make 11 characters.
    EXPECT_EQ(UI::FormatHundredths(2000000000), "20000000.00") << "fits the 15 characters";
    EXPECT_EQ(UI::FormatResolution(1920, 1080), "1920x1080");
    EXPECT_EQ(UI::FormatResolution(640, 480), "640x480");
}

TEST_F(VideoOptionsTest, TheFactoryBuildsThePageAndEachGameItsRows) {
    struct Case {
        int game;
        std::vector<std::string> labels;
    };
    // The order of the labels counts as well. Letterboxing belongs to game 0 alone, the speed kill
    // blur and brightness effect rows to game 2 alone, and game 0 shows plain words for Brightness
    // and Contrast where the others use their texts.
    const std::vector<Case> cases{
        {0,
         {"Renderer", "Display", "Mode", "P_VideoMenu.Resolution", "FOV", "Apply FOV to cutscenes",
          "P_VideoMenu.VSync", "P_VideoAdvanced.SmartBlur", "Letterboxing", "Brightness", "P_VideoMenu.Gamma",
          "Contrast"}},
        {1,
         {"Renderer", "Display", "Mode", "P_VideoMenu.Resolution", "FOV", "Apply FOV to cutscenes",
          "P_VideoMenu.VSync", "P_VideoAdvanced.SmartBlur", "P_VideoMenu.Brightness", "P_VideoMenu.Gamma",
          "P_VideoMenu.Contrast"}},
        {2,
         {"Renderer", "Display", "Mode", "P_VideoMenu.Resolution", "FOV", "Apply FOV to cutscenes",
          "P_VideoMenu.VSync", "P_VideoAdvanced.SmartBlur", "Speed kill blur", "Brightness effect",
          "P_VideoMenu.Brightness", "P_VideoMenu.Gamma", "P_VideoMenu.Contrast"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        Use(c.game, 1, 800, 600);
        // BuildPage chooses by the controller's current id; that 24 leads to this page is what the
        // cast below proves.
        Engine::Menu::Controller().currentId = 24;
        // Takes the fixture's own builder out so that BuildPage reaches the factory, and keeps it
        // for putting back.
        const Engine::Menu::PageBuilder counting = Engine::Menu::SetPageBuilderForTesting(nullptr);
        const std::unique_ptr<UI::Page> built = Engine::Menu::BuildPage();
        // The builder and the id are restored before the first assertion that can end the test, so
        // a failed cast leaves neither changed.
        Engine::Menu::SetPageBuilderForTesting(counting);
        Engine::Menu::Controller().currentId = 0;
        auto* page = dynamic_cast<UI::VideoOptions*>(built.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(RowLabels(page->Widgets()), c.labels);
        // The four modes given by Use hold 1024x768 twice and in no order; three remain, and the
        // 800x600 of the settings is then found at index 1.
        EXPECT_EQ(page->Resolutions(), (Sizes{{640, 480}, {800, 600}, {1024, 768}}))
            << "sorted, repeats dropped";
        EXPECT_EQ(page->SelectedResolution(), 1);
        EXPECT_EQ(ValueText(*page, "P_VideoMenu.Resolution"), "800x600");
        EXPECT_EQ(Control<UI::Selector>(*page, "Display")->Options(), (std::vector<std::string>{"First"}));
        EXPECT_EQ(FindButton(page->Widgets(), "Fullscreen")->selected, 1);
        EXPECT_EQ(FindButton(page->Widgets(), "Vulkan")->selected, 1);
        EXPECT_EQ(FindButton(page->Widgets(), "P_VideoMenu.VSync1")->selected, 1) << "vsync starts off";
    }
}

TEST_F(VideoOptionsTest, BorderlessOffersTheDesktopSizeOnlyAndHidesTheRow) {
    Use(1, 1, 800, 600);
    UI::VideoOptions page;
    UI::Slider* slider = Control<UI::Slider>(page, "P_VideoMenu.Resolution");
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->Enabled());
    EXPECT_TRUE(Row(page, "P_VideoMenu.Gamma")->IsVisible()) << "fullscreen shows the picture rows";
    // A mode change rebuilds the size list at once: the three fullscreen sizes give way to the
    // desktop's 1920x1080, which also becomes the pending size in place of 800x600.
    Click(page, "Borderless");
    EXPECT_EQ(page.Resolutions(), (Sizes{{1920, 1080}}));
    EXPECT_EQ(page.SelectedResolution(), 0);
    EXPECT_EQ(page.Pending().width, 1920);
    EXPECT_EQ(page.Pending().height, 1080);
    EXPECT_FALSE(Row(page, "P_VideoMenu.Resolution")->IsVisible());
    EXPECT_FALSE(slider->Enabled());
    EXPECT_FALSE(Row(page, "P_VideoMenu.Gamma")->IsVisible());
    EXPECT_EQ(FindButton(page.Widgets(), "Borderless")->selected, 1);
    EXPECT_EQ(Config::CurrentSettings().video.displayMode, 1) << "nothing applied yet";
    // Choosing a mode edits the pending record and posts no command.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(VideoOptionsTest, AFailingDesktopQueryLogsAndKeepsThePendingSize) {
    // With no desktop size the fake's query fails. Borderless then offers the pending 800x600
    // alone, even though the display also lists 1024x768.
    Use(1, 1, 800, 600, {{800, 600}, {1024, 768}}, std::nullopt);
    UI::VideoOptions page;
    Click(page, "Borderless");
    EXPECT_EQ(page.Resolutions(), (Sizes{{800, 600}}));
    EXPECT_EQ(page.Pending().width, 800);
    EXPECT_NE(
        ReadLog().find("video configuration: failed to get the desktop resolution for display 1: fake error"),
        std::string::npos);
}

TEST_F(VideoOptionsTest, FullscreenPicksTheLargestUnknownSizeWindowedShowsNotSet) {
    // Starts borderless at 1000x700, a size the mode list does not hold, so both target modes have
    // to deal with an unlisted size.
    Use(1, 2, 1000, 700, {{800, 600}, {1024, 768}}, Config::ModeSize{1000, 700});
    {
        UI::VideoOptions page;
        Click(page, "Fullscreen");
        EXPECT_EQ(page.SelectedResolution(), 1);
        EXPECT_EQ(page.Pending().width, 1024);
        EXPECT_EQ(page.Pending().height, 768);
        EXPECT_EQ(ValueText(page, "P_VideoMenu.Resolution"), "1024x768");
        EXPECT_TRUE(Row(page, "P_VideoMenu.Resolution")->IsVisible());
    }
    // The first page applied nothing, so this one opens from the same borderless 1000x700.
    UI::VideoOptions page;
    Click(page, "Windowed");
    EXPECT_EQ(page.SelectedResolution(), -1);
    EXPECT_EQ(page.Pending().width, 1000) << "the pending size stays";
    EXPECT_EQ(ValueText(page, "P_VideoMenu.Resolution"), "Not Set");
    UI::Slider* slider = Control<UI::Slider>(page, "P_VideoMenu.Resolution");
    // The slider has no position for "not set" and rests at 0 while the selection is -1. One step
    // therefore goes to index 1, and 1024x768 is taken rather than 800x600.
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_TRUE(slider->Enabled());
    slider->Step(1);
    EXPECT_EQ(page.Pending().width, 1024);
    EXPECT_EQ(ValueText(page, "P_VideoMenu.Resolution"), "1024x768");
}

TEST_F(VideoOptionsTest, ADisplayWithoutSizesOffersThePendingSizeAndAThousandSizesAreListed) {
    Use(1, 0, 800, 600, {});
    {
        UI::VideoOptions page;
        EXPECT_EQ(page.Resolutions(), (Sizes{{800, 600}}));
        EXPECT_EQ(page.SelectedResolution(), 0);
        EXPECT_FALSE(Control<UI::Slider>(page, "P_VideoMenu.Resolution")->Enabled())
            << "one size: nothing to slide";
    }
    std::vector<Config::ModeSize> many;
    // Widths run down from 2000 to 1001, so the list arrives in reverse order. The last entry, i =
    // 999, has the smallest width and must come first after sorting: 1001 x (1000 + 999 % 7) =
    // 1001x1005.
    for (int i = 0; i < 1000; ++i)
        many.push_back({2000 - i, 1000 + i % 7});
    Use(1, 0, 800, 600, many);
    UI::VideoOptions page;
    EXPECT_EQ(page.Resolutions().size(), 1000u);
    EXPECT_EQ(page.Resolutions().front(), (std::pair{1001, 1000 + 999 % 7}));
    // The slider's value is an index, so 1000 sizes end at 999.
    EXPECT_EQ(Control<UI::Slider>(page, "P_VideoMenu.Resolution")->Maximum(), 999);
}

TEST_F(VideoOptionsTest, AnotherDisplayTakesItsLargestSize) {
    UseGame(0);
    displays_.displays = {
        FakeDisplay{1, "First", {{800, 600}}, Config::ModeSize{800, 600}},
        FakeDisplay{2, "Second", {{1280, 720}, {1920, 1200}}, Config::ModeSize{1920, 1200}}};
    ASSERT_TRUE(Config::EnumerateDisplays());
    // Use is not called here because it sets up a single display, so the video settings are reset
    // by hand before the fields are filled.
    Config::CurrentSettings().video = {};
    Config::CurrentSettings().video.displayId = 1;
    Config::CurrentSettings().video.displayMode = 0;
    Config::CurrentSettings().video.width = 800;
    Config::CurrentSettings().video.height = 600;
    UI::VideoOptions page;
    EXPECT_EQ(UI::VideoOptions::DisplayNames(), (std::vector<std::string>{"First", "Second"}));
    UI::Selector* selector = Control<UI::Selector>(page, "Display");
    // The selector works with positions, not ids: position 1 is the display with id 2. Its list
    // lacks 800x600, so the largest size, 1920x1200, becomes pending. This holds in windowed mode
    // too, where a mere mode change would have kept the unlisted size.
    selector->Select(1);
    EXPECT_EQ(page.Pending().displayId, 2u);
    EXPECT_EQ(page.Pending().width, 1920);
    EXPECT_EQ(page.Pending().height, 1200);
    EXPECT_EQ(page.Resolutions(), (Sizes{{1280, 720}, {1920, 1200}}));
}

TEST_F(VideoOptionsTest, APictureChangeIsPreviewedAndNoPutsTheRampBack) {
    Use(1, 1, 800, 600);
    Config::CurrentSettings().video.gamma = 80;
    UI::VideoOptions page;
    EXPECT_EQ(ValueText(page, "P_VideoMenu.Gamma"), "0.80");
    Control<UI::Slider>(page, "P_VideoMenu.Brightness")->Step(1);
    // The stored hundredths are uploaded as fractions: gamma 80 gives 0.8, contrast 100 gives 1.0
    // and brightness 101 gives 1.01. The whole ramp is sent although one slider moved.
    EXPECT_EQ(renderer.ramp, (std::array<float, 3>{0.8f, 1.0f, 1.01f}));
    EXPECT_EQ(ValueText(page, "P_VideoMenu.Brightness"), "1.01");
    EXPECT_EQ(Config::CurrentSettings().video.brightness, 100) << "the settings wait";
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup VideoBackConfrim.Text"}));
    Press("VideoBackConfrim.No");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    // The preview had already reached the renderer, so dropping the pending record is not enough;
    // the ramp of the applied settings has to be uploaded again.
    EXPECT_EQ(renderer.ramp, (std::array<float, 3>{0.8f, 1.0f, 1.0f}));
    EXPECT_EQ(page.Pending().brightness, 100);
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(VideoOptionsTest, AChangeWithoutARendererIsSavedAtOnceAndBackThenLeaves) {
    Use(1, 1, 800, 600);
    UI::VideoOptions page;
    Click(page, "P_VideoAdvanced.SmartBlurOff");
    EXPECT_TRUE(Config::CurrentSettings().video.smartBlurEnabled);
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup VideoBackConfrim.Text"}));
    Press("VideoBackConfrim.Yes");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_FALSE(Config::CurrentSettings().video.smartBlurEnabled);
    EXPECT_EQ(Saved("video", "smart_blur_enabled"), "false");
    // The saved change is now the baseline, so nothing differs and Back leaves without asking.
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
}

TEST_F(VideoOptionsTest, AFailedSaveCancelStaysAndDiscardPutsTheAppliedSettingsBack) {
    Use(1, 1, 800, 600);
    UI::VideoOptions page;
    Click(page, "P_VideoAdvanced.SmartBlurOff");
    {
        // Keeps settings.ini from being written until the end of this block, so both attempts to
        // save fail.
        Karnwick::Testing::BlockedFile blocked(folder / "settings.ini");
        page.Back();
        Drain();
        Press("VideoBackConfrim.Yes");
        EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "popup Unable to save settings."}));
        EXPECT_FALSE(Config::CurrentSettings().video.smartBlurEnabled) << "applied, not saved";
        Press("VideoBackConfrim.Cancel");
        EXPECT_EQ(Drain(), (std::vector<std::string>{"close"}));
        // After Cancel the change is in the current settings but not in the baseline, so Back
        // still sees a difference and asks again.
        page.Back();
        Drain();
        Press("VideoBackConfrim.Yes");
        EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "popup Unable to save settings."}));
        Press("Discard");
        EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    }
    // Discard has to undo three things: the applied settings, the pending record and the selected
    // button.
    EXPECT_TRUE(Config::CurrentSettings().video.smartBlurEnabled);
    EXPECT_TRUE(page.Pending().smartBlurEnabled);
    EXPECT_EQ(FindButton(page.Widgets(), "P_VideoAdvanced.SmartBlurOn")->selected, 1);
}

TEST_F(VideoOptionsTest, AVsyncChangeAsksForTenSecondsAndTheTimeoutReverts) {
    Use(1, 1, 800, 600);
    renderer.runs = true;
    UI::VideoOptions page;
    Click(page, "P_VideoMenu.VSync2");
    EXPECT_FALSE(Config::CurrentSettings().video.vsyncEnabled);
    page.Back();
    Drain();
    Press("VideoBackConfrim.Yes");
    const std::vector<std::string> words = Drain();
    // The second word is the new popup. Its text includes the countdown, so ValidationShown checks
    // it instead of a comparison of words.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "close");
    EXPECT_TRUE(ValidationShown());
    EXPECT_TRUE(Config::CurrentSettings().video.vsyncEnabled) << "applied while the question runs";
    EXPECT_EQ(renderer.displayChanges, 1);
    RunCountdown(9.9f);
    EXPECT_TRUE(Drain().empty());
    // 9.9 + 0.2 passes the 10 s limit. The timeout counts as No, and because the apply came from
    // Back, the page is left as well.
    RunCountdown(0.2f);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_FALSE(Config::CurrentSettings().video.vsyncEnabled);
    EXPECT_EQ(renderer.displayChanges, 2);
    // The settings are changed in memory while the question runs, but the file waits for the
    // answer.
    EXPECT_FALSE(SettingsWritten());
}

TEST_F(VideoOptionsTest, NoWhileStayingRevertsToTheSettingsBeforeTheApply) {
    Use(1, 1, 800, 600);
    renderer.runs = true;
    UI::VideoOptions page;
    Click(page, "P_VideoMenu.VSync2");
    // False applies without leaving the page, so the answer below posts "close" and no "back". No
    // confirmation popup came before, hence a single command.
    page.ApplyPending(false);
    ASSERT_EQ(Drain().size(), 1u);
    ASSERT_TRUE(ValidationShown());
    Press("VideoApplyValidation.No");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close"}));
    EXPECT_FALSE(Config::CurrentSettings().video.vsyncEnabled);
    EXPECT_FALSE(page.Pending().vsyncEnabled);
    EXPECT_EQ(FindButton(page.Widgets(), "P_VideoMenu.VSync1")->selected, 1);
}

TEST_F(VideoOptionsTest, Direct3D9ToVulkanKeptIsRequestedAndSaved) {
    Use(1, 1, 800, 600);
    Config::CurrentSettings().video.renderer = 1;
    // Starts with Direct3D 9 in both backend fields and no switch pending, in line with the
    // renderer setting 1 above.
    Engine::Render::Selection() = {Engine::Render::BackendDirect3D9, Engine::Render::BackendDirect3D9, false};
    renderer.runs = true;
    UI::VideoOptions page;
    EXPECT_EQ(FindButton(page.Widgets(), "DirectX9")->selected, 1);
    Click(page, "Vulkan");
    EXPECT_EQ(FindButton(page.Widgets(), "Vulkan")->selected, 1);
    EXPECT_FALSE(Engine::Render::Selection().switchPending) << "nothing applied before Back";
    page.Back();
    Drain();
    Press("VideoBackConfrim.Yes");
    ASSERT_EQ(Drain().size(), 2u);
    ASSERT_TRUE(ValidationShown());
    // The switch is requested as soon as the change is applied, while the question is still open;
    // Yes then saves it and moves the baseline to 0, the Vulkan value.
    EXPECT_TRUE(Engine::Render::Selection().switchPending);
    EXPECT_EQ(Engine::Render::Selection().requested, Engine::Render::BackendVulkan);
    Press("VideoApplyValidation.Yes");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_EQ(Saved("video", "renderer"), "vulkan");
    EXPECT_EQ(page.Baseline().renderer, 0u);
}

TEST_F(VideoOptionsTest, TheFieldOfViewSliderAtEightyStoresTheNarrowestView) {
    Use(1, 1, 800, 600);
    Config::CurrentSettings().video.fov = 95.6f;
    UI::VideoOptions page;
    UI::Slider* fov = Control<UI::Slider>(page, "FOV");
    // The slider holds whole degrees, so 95.6 is shown at 96, but opening the page does not round
    // the stored value and the text still reads 95.6.
    EXPECT_EQ(fov->Value(), 96);
    EXPECT_EQ(ValueText(page, "FOV"), "95.6");
    while (fov->Value() > 80)
        fov->Step(-1);
    // The lowest position is a special case: it stores 80.2140884 and not 80. One step up from it
    // stores a plain 81.0 again.
    EXPECT_EQ(page.Pending().fov, 80.2140884f);
    EXPECT_EQ(ValueText(page, "FOV"), "80.2");
    fov->Step(1);
    EXPECT_EQ(page.Pending().fov, 81.0f);
    EXPECT_EQ(ValueText(page, "FOV"), "81.0");
}

TEST_F(VideoOptionsTest, DefaultsKeepDisplayModeSizeAndTheSwitchesTheGameDoesNotShow) {
    struct Case {
        int game;
        bool speedKill, letterboxing; // after the defaults (both start off)
    };
    for (const Case c : {Case{0, false, true}, Case{1, false, false}, Case{2, true, false}}) {
        SCOPED_TRACE(c.game);
        Use(c.game, 0, 1024, 768);
        // A reference to the live settings, so the checks after the confirmation read what the
        // defaults wrote there.
        Config::VideoSettings& video = Config::CurrentSettings().video;
        video.renderer = 1;
        video.fov = 100.0f;
        video.gamma = 40;
        video.brightness = 150;
        video.smartBlurEnabled = false;
        video.speedKillBlurEnabled = false;
        video.letterboxingEnabled = false;
        UI::VideoOptions page;
        // Mode 0 is expected below although mode 1 is pending here, which shows that the defaults
        // take display, mode and size from the applied settings.
        Click(page, "Fullscreen"); // an edit not applied yet: dropped
        page.ConfirmDefaults();
        EXPECT_EQ(Drain(), (std::vector<std::string>{"popup VideoDefaultConfirm.Text"}));
        Press("VideoDefaultConfirm.Yes");
        EXPECT_EQ(Drain(), (std::vector<std::string>{"close"}));
        EXPECT_EQ(video.displayId, 1u);
        EXPECT_EQ(video.displayMode, 0);
        EXPECT_EQ(video.width, 1024);
        EXPECT_EQ(video.height, 768);
        EXPECT_EQ(video.renderer, 0u);
        // 1024 / 768 is 4:3: the narrowest view. The desktop (1920 x 1080) is not ultra-wide.
        EXPECT_EQ(video.fov, 80.2140884f);
        EXPECT_FALSE(video.applyFovToCutscenes);
        EXPECT_TRUE(video.vsyncEnabled);
        EXPECT_TRUE(video.smartBlurEnabled);
        EXPECT_EQ(video.gamma, 100);
        EXPECT_EQ(video.brightness, 100);
        // A switch without a row in the game keeps its old value: letterboxing turns on for game 0
        // alone and the speed kill blur for game 2 alone.
        EXPECT_EQ(video.speedKillBlurEnabled, c.speedKill);
        EXPECT_EQ(video.letterboxingEnabled, c.letterboxing);
        EXPECT_EQ(Saved("video", "gamma"), "100");
        EXPECT_EQ(Saved("video", "display_mode"), "windowed");
        page.Back();
        EXPECT_EQ(Drain(), (std::vector<std::string>{"back"})) << "the defaults became the baseline";
    }
}

TEST_F(VideoOptionsTest, ARefusedApplyIsLoggedRestoresTheBaselineAndStays) {
    Use(1, 1, 800, 600);
    renderer.runs = true;
    renderer.follows = false;
    UI::VideoOptions page;
    Click(page, "P_VideoMenu.VSync2");
    page.Back();
    Drain();
    Press("VideoBackConfrim.Yes");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close"})) << "no question, no Back";
    EXPECT_FALSE(Config::CurrentSettings().video.vsyncEnabled);
    EXPECT_FALSE(page.Pending().vsyncEnabled);
    // Putting the baseline back goes through the same hook, so one refused change makes two calls
    // and two log lines. The settings return to the baseline even though the second call fails.
    EXPECT_EQ(renderer.displayChanges, 2) << "the apply and the restore, both refused";
    const std::string log = ReadLog();
    const std::string line =
        "menu: unable to apply the video settings: Failed to apply the selected display settings";
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(line, first + 1), std::string::npos) << "the failed restore is logged too";
    EXPECT_FALSE(SettingsWritten());
    // Pending record and baseline agree again, so there is nothing left to ask about.
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
}

} // namespace
