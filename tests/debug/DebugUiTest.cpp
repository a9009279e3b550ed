// The debug UI frame and the diagnostics window on SDL's dummy video driver: the scale, the blocks and
// their texts, the switches, the mouse, the inspector's selection and the files it never writes. Texts are
// read from ImGui's text log of the frame; widgets are found by hovering them (support/ImGuiTestContext.h).
#include "debug/DebugUi.h"

#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "core/config/VideoSettings.h"
#include "debug/DebugGeometry.h"
#include "debug/FreeCamera.h"
#include "debug/Inspector.h"
#include "support/DebugWorldKit.h"
#include "support/ImGuiTestContext.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Engine::Core::App;

// The settings, the application state and the debug switches are shared by the whole process, so
// SetUp gives each test known values instead of trusting what an earlier one left. The world comes
// from kit and the ImGui context from ui. A test changes state, runs frames through Frame, and
// then reads the texts, the ImGui state or the switches.
class DebugUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui.Started());
        // Copied whole, because tests change the height and click a checkbox that writes a video
        // setting; TearDown puts the copy back.
        savedVideo = Engine::Config::CurrentSettings().video;
        // At this height the UI scale is 1.0, so tests that set no height of their own see
        // unscaled sizes.
        Engine::Config::CurrentSettings().video.height = 600;
        App().diagnosticsVisible = true;
        App().debugPaused = false;
        Debug::OneHitKill() = false;
        Debug::FreeCamera() = {};
    }
    void TearDown() override {
        Engine::Config::CurrentSettings().video = savedVideo;
        App().debugPaused = false;
        Debug::OneHitKill() = false;
        // The camera may point at this test's world, which is destroyed with kit, so the pointer
        // must not outlive the test.
        Debug::FreeCamera() = {};
    }

    // A frame with the game debug-paused or running. ImGui lays a window out unseen in the frame it first
    // appears in (its size is measured then), so the window is seen from the second frame on.
    bool Frame(bool paused) {
        App().debugPaused = paused;
        ui.Frame();
        // The result is the second frame's: true when the overlay was drawn, false when it is
        // hidden.
        return ui.Frame();
    }
    // An object of the rendered world selected as a trigger, with the Triggers and FX switches on.
    vur::ziz::GameObject& SelectTrigger() {
        vur::ziz::GameObject& object = kit.Builder().BoxAt(3, 0, 0, 1);
        object.name = "Gate";
        Debug::InspectorState& inspector = Debug::Inspector();
        // The entries follow the order of the switches in the window: Geometry, Triggers, Lights,
        // FX, NPC / Enemies. Entries 1 and 3 are on.
        inspector.categories = {false, true, false, true, false};
        inspector.inspectedWorld = &kit.World();
        // The selection is held as a token, not as a pointer, and 0 stands for no selection.
        inspector.selectedToken = Engine::World::Objects::TokenOf(&object);
        inspector.selectedKind = Debug::InspectTrigger;
        return object;
    }

    Engine::Config::VideoSettings savedVideo;
    // Declared before ui and so destroyed after it: the world still exists while the UI that
    // showed it goes.
    DebugWorldKit kit;
    DebugUiTestContext ui;
};

TEST_F(DebugUiTest, TheScaleFollowsTheConfiguredHeightAndIsAppliedOnlyWhenItChanges) {
    struct Case {
        std::int32_t height;
        float scale;
    };
    // The expected values fit the height times 0.0015, with 1.0 as the floor: 1080 gives 1.62 and
    // 2160 gives 3.24, while 666 would give 0.999 and is raised to 1.0, as are 600 and 0.
    for (const Case& c : {Case{600, 1.0f}, Case{666, 1.0f}, Case{0, 1.0f}, Case{1080, 1.62f}, Case{2160, 3.24f}})
        EXPECT_FLOAT_EQ(Debug::DebugUiScaleForHeight(c.height), c.scale) << c.height;

    // Zero lies below the smallest scale, so it differs from any real one and the first frame has
    // a change to apply.
    EXPECT_EQ(Debug::AppliedDebugUiScale(), 0.0f) << "nothing applied before the first frame";
    const float basePadding = ImGui::GetStyle().WindowPadding.x;
    Engine::Config::CurrentSettings().video.height = 2160;
    Frame(false);
    EXPECT_FLOAT_EQ(Debug::AppliedDebugUiScale(), 3.24f);
    // Scaled sizes are rounded down. A padding of 8, for example, would give 8 * 3.24 = 25.92 and
    // become 25.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, std::floor(basePadding * 3.24f)) << "sizes whole pixels";
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 3.24f);
    // A mark in the style survives further frames at the same height: the style is not rebuilt.
    ImGui::GetStyle().WindowPadding.x = 1.0f;
    for (int i = 0; i < 5; ++i)
        Frame(false);
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 1.0f);
    Engine::Config::CurrentSettings().video.height = 600;
    Frame(false);
    // The base value has to come back exactly, which undoing the scale could not promise: 25 /
    // 3.24 is 7.7 and would round down to 7, not 8. The mark of 1.0 set above must be gone too.
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, basePadding) << "rebuilt from the base style";
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

TEST_F(DebugUiTest, AHiddenOverlayDrawsNothingEvenWhilePaused) {
    App().diagnosticsVisible = false;
    EXPECT_FALSE(Frame(true));
    EXPECT_FALSE(Frame(false));
    // ImGui keeps a window's record once it has been submitted, so a null here shows that the
    // hidden overlay never began its window. It has to be checked before the overlay is first
    // shown.
    EXPECT_EQ(ui.Diagnostics(), nullptr);
    App().diagnosticsVisible = true;
    EXPECT_TRUE(Frame(false));
    ASSERT_NE(ui.Diagnostics(), nullptr);
    EXPECT_TRUE(ui.Diagnostics()->Flags & ImGuiWindowFlags_NoSavedSettings);
}

TEST_F(DebugUiTest, WithoutAPlayerTheWorldAndPlayerAreUnavailable) {
    Frame(false);
    EXPECT_TRUE(ui.Shows("General")) << ui.Texts();
    // Just the label is looked for, as the number differs from run to run.
    EXPECT_TRUE(ui.Shows("FPS: "));
    EXPECT_TRUE(ui.Shows("Current ZIZ: unavailable")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("Tovrin: unavailable")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("State:"));
    EXPECT_TRUE(ui.Shows("Running"));
    // Without a player the block leaves its value lines out instead of showing zeros.
    EXPECT_FALSE(ui.Shows("Position:"));
    Frame(true);
    EXPECT_TRUE(ui.Shows("Paused"));
}

TEST_F(DebugUiTest, ThePlayerBlock) {
    vur::ziz::GameObject& player = kit.Player({1, 2, 3}, 0.5f);
    // The speed is the vector's length: the square root of 3 * 3 + 4 * 4 is 5, the value expected
    // below.
    DebugWorldKit::SetVelocity(player, {3, 4, 0});
    Frame(false);
    EXPECT_TRUE(ui.Shows("Current ZIZ: DebugZiz (0x0BADF00D)")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("Position: 1.000  2.000  3.000")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("Velocity: 3.000  4.000  0.000"));
    EXPECT_TRUE(ui.Shows("Speed:    5.000"));
    EXPECT_TRUE(ui.Shows("Main sphere radius: 0.500"));
    EXPECT_TRUE(ui.Shows("Main sphere center (local): 0.000  0.000  0.000"));
    EXPECT_TRUE(ui.Shows("Main sphere active: Yes"));
    EXPECT_TRUE(ui.Shows("Collision GAO: none"));

    // Bit 0 is clear in 0xFFFE, so slot 0, which holds the main sphere here, counts as unused. The
    // player is otherwise unchanged.
    player.shapeSet->usedSlotMask = 0xFFFE;
    // The id 0x1234 has to be shown padded to eight hex digits.
    vur::ziz::GameObject& crate = kit.Partner(player, "Crate", 0x1234);
    Frame(false);
    EXPECT_TRUE(ui.Shows("Main sphere active: No"));
    EXPECT_TRUE(ui.Shows("Collision GAO: Crate (0x00001234)")) << ui.Texts();
    crate.name.clear();
    Frame(false);
    EXPECT_TRUE(ui.Shows("Collision GAO: <unnamed> (0x00001234)")) << ui.Texts();
}

// A bad index and an entry of another type must both be caught before the sphere is read; one line
// then replaces the block's values.
TEST_F(DebugUiTest, ABrokenMainSphereIsUnavailable) {
    const std::pair<const char*, void (*)(vur::ziz::GameObject&)> cases[] = {
        {"main index out of range", &DebugWorldKit::MainIndexOutOfRange},
        {"main entry not a sphere", &DebugWorldKit::MainEntryNotASphere},
    };
    for (const auto& [name, breakIt] : cases) {
        vur::ziz::GameObject& player = kit.Player({0, 0, 0}, 0.5f);
        breakIt(player);
        Frame(false);
        EXPECT_TRUE(ui.Shows("Main sphere: unavailable")) << name << "\n" << ui.Texts();
        EXPECT_FALSE(ui.Shows("Main sphere radius")) << name;
    }
}

TEST_F(DebugUiTest, TheControlBlocksShowOnlyWhilePausedAndTheOneHitKillButtonFollowsItsSwitch) {
    Frame(false);
    // "1 hit kill" is searched without ON or OFF, so the button would be noticed in either state.
    for (const char* text : {"Cheats", "1 hit kill", "Post-FX", "Free Camera", "GAO Inspector"})
        EXPECT_FALSE(ui.Shows(text)) << text;
    Frame(true);
    for (const char* text : {"Cheats", "1 hit kill OFF", "Post-FX", "Free Camera", "Free world cam: unavailable",
                             "GAO Inspector", "Geometry", "Triggers", "Lights", "FX", "NPC / Enemies"})
        EXPECT_TRUE(ui.Shows(text)) << text << "\n" << ui.Texts();
    EXPECT_FALSE(ui.Shows("Pinch")) << "the Post-FX header starts closed";

    // ImGui derives the id from the part after ###, so the button keeps its id while its visible
    // label changes between OFF and ON.
    const std::optional<ImVec2> button = ui.Locate(ui.BlockItemId("##CheatsBlock", "###OneHitKill"));
    ASSERT_TRUE(button);
    ui.Click(*button);
    EXPECT_TRUE(Debug::OneHitKill()) << "the switch the script hooks read";
    Frame(true);
    EXPECT_TRUE(ui.Shows("1 hit kill ON")) << ui.Texts();
    // The point found earlier still serves, as the new label leaves the button in its place.
    ui.Click(*button);
    EXPECT_FALSE(Debug::OneHitKill());
}

TEST_F(DebugUiTest, AFreeCameraDrivingAWorldShowsItsPosition) {
    Debug::FreeCameraState& camera = Debug::FreeCamera();
    camera.enabled = true;
    camera.viewWorld = &kit.World();
    // Row 3 of the matrix holds the position, with x, y and z in columns 0 to 2.
    camera.cameraMatrix.m[3][0] = 1.5f;
    camera.cameraMatrix.m[3][1] = -2.0f;
    camera.cameraMatrix.m[3][2] = 0.25f;
    Frame(true);
    EXPECT_TRUE(ui.Shows("Free world cam: 1.500  -2.000  0.250")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("T: teleport Tovrin to camera"));
}

TEST_F(DebugUiTest, APostEffectCheckboxWritesItsSettingAndTheHeaderClosesWhenTheBlockComesBack) {
    Frame(true);
    const std::optional<ImVec2> header = ui.Locate(ui.BlockItemId("##PostFxBlock", "Post-FX"));
    ASSERT_TRUE(header);
    // The checkboxes are submitted just while the header is open, so it has to be opened before
    // they can be found.
    ui.Click(*header);
    Frame(true);
    ASSERT_TRUE(ui.Shows("Pinch")) << ui.Texts();
    for (const char* label : {"Smart Blur", "Color Diffusion", "Motion Smooth", "Motion Blur", "Halo Occlusion",
                              "Brightness", "Color Burn", "Color Highlight", "VUzo", "Viradoza", "Heat Shimmering",
                              "Monochromatic", "Overlay", "Per-Pixel Lighting"})
        EXPECT_TRUE(ui.Shows(label)) << label;

    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    // A copy of all the video settings, so that the comparison below also catches a checkbox that
    // writes a neighbouring setting.
    const Engine::Config::VideoSettings before = video;
    // The first checkbox under the header, in the left column: Pinch.
    const auto pinch = ui.FirstWidgetBelow(*header);
    ASSERT_TRUE(pinch);
    ui.Click(pinch->second);
    EXPECT_EQ(Engine::Config::PinchEnabled(), !before.pinchEnabled);
    Engine::Config::VideoSettings expected = before;
    expected.pinchEnabled = !before.pinchEnabled;
    EXPECT_TRUE(video == expected) << "no other switch changed";

    // Running frames take the block away, so the next pause is a new appearance and must not
    // remember the open header.
    Frame(false);
    Frame(true);
    EXPECT_FALSE(ui.Shows("Pinch")) << "shown again: closed";
}

TEST_F(DebugUiTest, NoMouseIsTakenWhileTheGameRuns) {
    Frame(false);
    ASSERT_NE(ui.Diagnostics(), nullptr);
    // A point 20 pixels inside the window's corner, well within it.
    const ImVec2 over(ui.Diagnostics()->Pos.x + 20.0f, ui.Diagnostics()->Pos.y + 20.0f);
    DebugUiTestContext::Input().mouseX = over.x;
    DebugUiTestContext::Input().mouseY = over.y;
    // ImGui settles the mouse capture at the start of a frame from the windows of the frame
    // before, so the new position needs further frames before the flag can be read.
    Frame(false);
    Frame(false);
    EXPECT_FALSE(ImGui::GetIO().WantCaptureMouse);
    EXPECT_TRUE(ui.Diagnostics()->Flags & ImGuiWindowFlags_NoMouseInputs);
    // The same holds for the pause: the window first has to be laid out with mouse input on before
    // it can be hovered.
    Frame(true);
    Frame(true);
    EXPECT_TRUE(ImGui::GetIO().WantCaptureMouse) << "paused, the overlay takes the mouse over it";
}

TEST_F(DebugUiTest, SwitchingTheSelectedObjectsCategoryOffDropsTheSelectionAnotherCategoryKeepsIt) {
    SelectTrigger();
    Frame(true);
    EXPECT_TRUE(ui.Shows("Selected GAO")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("Name: Gate (0x"));
    EXPECT_TRUE(ui.Shows("Type: Trigger"));
    // The category row: found by its first switch, then along it.
    const std::optional<ImVec2> geometry = ui.Locate(ui.BlockItemId("##FreeCameraBlock", "Geometry"));
    ASSERT_TRUE(geometry);
    const std::optional<ImVec2> fx = ui.LocateInRow(ui.BlockItemId("##FreeCameraBlock", "FX"), geometry->y);
    const std::optional<ImVec2> triggers =
        ui.LocateInRow(ui.BlockItemId("##FreeCameraBlock", "Triggers"), geometry->y);
    ASSERT_TRUE(fx && triggers);
    // FX is clicked first: once Triggers is off the selection is gone, and there would be nothing
    // left to keep.
    ui.Click(*fx);
    EXPECT_FALSE(Debug::Inspector().categories[Debug::InspectFx]);
    EXPECT_NE(Debug::Inspector().selectedToken, 0u) << "another category: kept";
    ui.Click(*triggers);
    EXPECT_FALSE(Debug::Inspector().categories[Debug::InspectTrigger]);
    EXPECT_EQ(Debug::Inspector().selectedToken, 0u) << "its own category: dropped";
}

TEST_F(DebugUiTest, EscapeTheEndOfThePauseAndTheObjectLeavingDropTheSelection) {
    struct Case {
        const char* name;
        std::function<void(vur::ziz::GameObject&)> act;
    };
    const Case cases[] = {
        {"Escape",
         [this](vur::ziz::GameObject&) {
             // Escape is held for the paused frames and then released, so that the next case does
             // not start with the key down.
             DebugUiTestContext::Input().escapeDown = true;
             Frame(true);
             DebugUiTestContext::Input().escapeDown = false;
         }},
        {"the end of the pause", [this](vur::ziz::GameObject&) { Frame(false); }},
        {"the object left the world's list",
         [this](vur::ziz::GameObject& object) {
             // The frames that follow run with the token still set and the object no longer
             // listed, and have to notice the difference themselves.
             kit.World().RemoveObject(&object);
             Frame(true);
         }},
    };
    for (const Case& c : cases) {
        // Each case needs a selection of its own, as the case before it ended by dropping one.
        vur::ziz::GameObject& object = SelectTrigger();
        // Paused frames come first: the second case needs a pause to end, and the selection must
        // survive them, so that its loss can be put down to the act.
        Frame(true);
        Frame(true);
        ASSERT_NE(Debug::Inspector().selectedToken, 0u) << c.name;
        c.act(object);
        EXPECT_EQ(Debug::Inspector().selectedToken, 0u) << c.name;
    }
    // The last case ended while paused, so the world is still held at this point.
    EXPECT_EQ(Debug::Inspector().inspectedWorld, &kit.World()) << "the paused frames synchronise the world";
    Frame(false);
    EXPECT_EQ(Debug::Inspector().inspectedWorld, nullptr) << "the end of the pause drops the world";
}

TEST_F(DebugUiTest, NoSettingsOrLogFileIsWritten) {
    // The file may already lie in the working directory, so its presence is compared before and
    // after instead of being ruled out.
    const bool iniBefore = std::filesystem::exists("imgui.ini");
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    EXPECT_EQ(ImGui::GetIO().LogFilename, nullptr);
    // With this flag ImGui leaves the mouse cursor's shape and visibility alone.
    EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange);
    EXPECT_FALSE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);
    for (int i = 0; i < 3; ++i)
        Frame(true);
    // ImGui saves its settings when a context is destroyed, so the files are looked for after the
    // shutdown and not before.
    Debug::ShutdownDebugUi();
    EXPECT_FALSE(Debug::IsDebugUiInitialized());
    EXPECT_FALSE(App().diagnosticsVisible);
    // Back at zero, so the next start applies its scale afresh.
    EXPECT_EQ(Debug::AppliedDebugUiScale(), 0.0f);
    EXPECT_EQ(std::filesystem::exists("imgui.ini"), iniBefore);
    // This is ImGui's default log name, which a null LogFilename rules out.
    EXPECT_FALSE(std::filesystem::exists("imgui_log.txt"));
}

} // namespace
