/*
 * Tests the video settings in three stages: reading the [video] section, writing it back, and
 * applying a changed record to the stored settings and the renderer. The fixture offers two fake
 * displays and works on the stored settings directly, without a settings file. Applying first
 * brings the record into range, then passes changes on through the hooks when a renderer is
 * running; some tests set a renderer state by hand and others record the hook calls. Application
 * state, renderer selection and gamma ramp are global, so TearDown puts them back for the next
 * test.
 */
#include "core/config/VideoSettings.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "render/GammaRamp.h"
#include "render/Renderer.h"
#include "support/FakeDisplays.h"
#include "support/IniFixtures.h"
#include "support/SettingsHooksGuard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine::Config;
using Karnwick::Testing::FakeDisplays;
using Karnwick::Testing::MakeIniDocument;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::SettingsHooksGuard;
using Karnwick::Testing::TempFolder;

namespace {

class VideoSettingsTest : public ::testing::Test {
protected:
    // The display list must be filled before anything is read or applied, because display ids are
    // checked against it and borderless mode takes its size from it.
    void SetUp() override {
        ASSERT_TRUE(Engine::Log::Open());
        ASSERT_TRUE(EnumerateDisplays());
        Engine::Core::App() = {};
        Engine::Render::Selection() = {};
    }
    void TearDown() override {
        Engine::Log::Close();
        // The first argument tells whether a renderer is running and the second which one, so this
        // returns to no running renderer after tests that pretended otherwise.
        Engine::Render::SetRendererStateForTesting(false, 0);
        Engine::Render::Selection() = {};
        Engine::Core::App() = {};
        // Applying settings stores the ramp of their gamma, contrast and brightness.
        Engine::Render::StoreGammaRamp(Engine::Render::GammaRamp::Identity().levels);
    }
    VideoSettings& Video() { return CurrentSettings().video; }
    // Wraps the given keys in a document and reads its [video] section into the stored settings.
    // Values already there matter, since several keys leave the old value alone when their text is
    // unusable.
    void Read(Karnwick::Testing::IniKeys keys) {
        ReadVideoSection(MakeIniDocument({{"video", keys}}).GetSection("video"));
    }

    SettingsHooksGuard hooks;
    TempFolder folder;
    // The two desktops differ in size, so a borderless result shows which display was used:
    // 1920x1080 for id 1 and 3440x1440 for id 2.
    FakeDisplays fake{{{1, "Main", {{1280, 720}, {1920, 1080}}, ModeSize{1920, 1080}},
                       {2, "Wide", {{3440, 1440}}, ModeSize{3440, 1440}}}};
};

TEST_F(VideoSettingsTest, RendererIsVulkanUnlessExactlyDx9) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"dx9", 1}, {"DX9", 0}, {"vulkan", 0}, {"", 0}, {"gl", 0}};
    for (const auto& [text, expected] : cases) {
        // Starting from 1 shows that the reader really sets 0 for unknown text and does not merely
        // leave the old value standing.
        Video().renderer = 1;
        Read({{"renderer", text}});
        EXPECT_EQ(Video().renderer, expected) << text;
    }
    Video().renderer = 1;
    // A missing key is handled like unknown text here: the renderer goes back to 0.
    Read({});
    EXPECT_EQ(Video().renderer, 0u);
}

TEST_F(VideoSettingsTest, KeysWithTheirRangesAndRules) {
    // These values are set beforehand so that the test can tell a kept value from a read one: the
    // height of -1 is refused and 480 stays, while the width of 1024 replaces 640.
    Video().displayMode = 0;
    Video().width = 640;
    Video().height = 480;
    Read({{"display_id", "2"},
          {"display_mode", "Windowed"},
          {"width", "1024"},
          {"height", "-1"},
          {"gamma", "150"},
          {"contrast", "200"},
          {"brightness", "0"},
          {"shadow_quality", "medium"},
          {"special_effects_quality", "LOW"},
          {"water_effects_enabled", "false"},
          {"fog_enabled", "0"},
          {"filtering", "bilinear"},
          {"vsync_enabled", "TRUE"},
          {"dezuzazo_devivud", "false"},
          {"per_pixel_lighting_enabled", "no"}});
    const VideoSettings& v = Video();
    EXPECT_EQ(v.displayId, 2u);
    EXPECT_EQ(v.displayMode, 0); // "Windowed" with a capital is ignored
    EXPECT_EQ(v.width, 1024);
    EXPECT_EQ(v.height, 480);
    // Numbers outside the range are pulled to its edge, so 150 becomes 100. Contrast has a wider
    // range, and 200 passes unchanged.
    EXPECT_EQ(v.gamma, 100);
    EXPECT_EQ(v.contrast, 200);
    EXPECT_EQ(v.brightness, 0);
    EXPECT_EQ(v.shadowQuality, 1);
    // Quality names are matched by exact case: "LOW" is not taken as low, and the quality is 2,
    // the high level.
    EXPECT_EQ(v.specialEffectsQuality, 2);
    EXPECT_FALSE(v.waterEffectsEnabled);
    EXPECT_FALSE(v.fogEnabled);
    EXPECT_EQ(v.filtering, 1);
    EXPECT_TRUE(v.vsyncEnabled);
    // This switch is stored under the key dezuzazo_devivud, so a search for the member's name will
    // not find it in a settings file.
    EXPECT_FALSE(v.predatorEnabled);
    // "no" is not one of the accepted bool texts, so the switch stays on.
    EXPECT_TRUE(v.perPixelLightingEnabled);
    // Derived from the size read and the display when missing.
    EXPECT_EQ(v.fov, DefaultFieldOfView(1024, 480));
    EXPECT_TRUE(v.applyFovToCutscenes);
}

TEST_F(VideoSettingsTest, UnknownDisplayBecomesTheFirst) {
    // A well-formed id that no display has falls back to the first one in the list. Text that is
    // no number at all, as in the second read, leaves the stored id untouched.
    Read({{"display_id", "7"}});
    EXPECT_EQ(Video().displayId, 1u);
    Video().displayId = 2;
    Read({{"display_id", "x"}});
    EXPECT_EQ(Video().displayId, 2u);
}

// In borderless mode the size in the file loses to the desktop of the chosen display, and the
// field of view is then derived from that final size: 1920x1080 gives 95.
TEST_F(VideoSettingsTest, BorderlessTakesTheDesktopSize) {
    Read({{"display_mode", "borderless_fullscreen"}, {"width", "800"}, {"height", "600"}});
    EXPECT_EQ(Video().width, 1920);
    EXPECT_EQ(Video().height, 1080);
    EXPECT_EQ(Video().fov, 95.0f);
    EXPECT_FALSE(Video().applyFovToCutscenes);

    // With no desktop size to be had, the read logs an error and falls back to the size in the
    // file. The mode is still borderless, as the second read has no display_mode key to change it.
    fake.displays[0].desktop.reset();
    Read({{"width", "800"}, {"height", "600"}});
    EXPECT_EQ(Video().width, 800);
    EXPECT_NE(
        ReadLog().find("[error] video configuration: failed to get the desktop resolution for display 1: "
                       "fake error\n"),
        std::string::npos);
}

TEST_F(VideoSettingsTest, FieldOfViewIsClampedOrDerived) {
    // Mode 0 keeps the size read from the section, so the derived case can be checked against
    // 1280x720 instead of the desktop.
    Video().displayMode = 0;
    // A number is limited to the range from 80.21409 to 110, so "60" and "200" land on its ends.
    // Text that is no number gives the value derived from the size.
    const std::pair<const char*, float> cases[] = {
        {"60", 80.21409f}, {"200", 110.0f}, {"100.5", 100.5f}, {"abc", DefaultFieldOfView(1280, 720)}};
    for (const auto& [text, expected] : cases) {
        Read({{"width", "1280"}, {"height", "720"}, {"fov", text}, {"apply_fov_to_cutscenes", "true"}});
        EXPECT_EQ(Video().fov, expected) << text;
        EXPECT_TRUE(Video().applyFovToCutscenes);
    }
}

TEST_F(VideoSettingsTest, WriterEmitsEveryKeyInOrder) {
    Video().renderer = 1;
    Video().displayId = 2;
    // Modes and filters that do not exist are still written as a valid word: 7 comes out as
    // borderless_fullscreen and 9 as trilinear.
    Video().displayMode = 7;
    Video().shadowQuality = 0;
    Video().specialEffectsQuality = 1;
    Video().filtering = 9;
    Video().fov = 80.21409f;
    const IniSection section = WriteVideoSection();
    std::string keys;
    for (const auto& [key, value] : section.Entries())
        keys += key + "=" + value + "\n";
    // The order is part of the result, because whole files and merged sections list the keys this
    // way. The size stays 0x0 although the mode is borderless: the writer does not fit it to the
    // desktop.
    EXPECT_EQ(keys, "renderer=dx9\ndisplay_id=2\ndisplay_mode=borderless_fullscreen\nwidth=0\nheight=0\n"
                    "fov=80.21409\napply_fov_to_cutscenes=false\ngamma=100\ncontrast=100\nbrightness=100\n"
                    "shadow_quality=none\nspecial_effects_quality=medium\nwater_effects_enabled=true\n"
                    "fog_enabled=true\nfiltering=trilinear\nvsync_enabled=false\npinch_enabled=true\n"
                    "smart_blur_enabled=true\nspeed_kill_blur_enabled=true\nletterboxing_enabled=true\n"
                    "color_diffusion_enabled=true\nmotion_smooth_enabled=true\nmotion_blur_enabled=true\n"
                    "halo_occlusion_enabled=true\nfull_texture_resolution_enabled=true\n"
                    "monochromatic_enabled=true\ncolor_burn_enabled=true\ncolor_highlight_enabled=true\n"
                    "brightness_effect_enabled=true\nvuzo_enabled=true\noverlay_enabled=true\n"
                    "dezuzazo_devivud=true\nheat_shimmering_enabled=true\nper_pixel_lighting_enabled=true\n");
}

TEST_F(VideoSettingsTest, WrittenSectionReadsBackTheSameValues) {
    Video().displayId = 1;
    // Borderless mode would replace 1280x720 with the desktop size while reading, and the round
    // trip could not hold.
    Video().displayMode = 0;
    Video().width = 1280;
    Video().height = 720;
    Video().fov = 101.25f;
    Video().gamma = 40;
    Video().motionBlurEnabled = false;
    const VideoSettings before = Video();
    const IniSection section = WriteVideoSection();
    // Resetting to the defaults in between makes sure that the values compared below were read
    // from the section.
    Video() = DefaultVideoSettings();
    ReadVideoSection(section);
    EXPECT_EQ(Video(), before);
}

// The record is passed by reference and comes back corrected, so the caller sees what was really
// accepted. Unknown choices go to a valid one, such as renderer 5 to 0 and display 9 to 1, and
// levels are cut to their range, such as brightness 300 to 200. The result is false because no
// renderer is running, yet the values are stored all the same.
TEST_F(VideoSettingsTest, ApplyNormalisesAndStoresWithoutARenderer) {
    VideoSettings record = CurrentVideoSettings();
    record.renderer = 5;
    record.displayId = 9;
    record.displayMode = 4;
    record.gamma = 150;
    record.contrast = -3;
    record.brightness = 300;
    record.filtering = -1;
    record.shadowQuality = 3;
    record.specialEffectsQuality = 0;
    // Infinity cannot be clamped to a meaningful angle. It stays in the caller's record, while the
    // stored settings get the value derived from the final size, 95 for 1920x1080.
    record.fov = std::numeric_limits<float>::infinity();
    // Both switches are turned off in the record, but only smart blur keeps that choice. Pinch is
    // derived from the effects quality and is stored as on.
    record.smartBlurEnabled = false;
    record.pinchEnabled = false;
    Video().width = 1280;
    Video().height = 720;
    record.width = 0;
    record.height = 0;
    EXPECT_FALSE(ApplyVideoSettings(record));
    EXPECT_EQ(record.renderer, 0u);
    EXPECT_EQ(record.displayId, 1u);
    EXPECT_EQ(record.displayMode, 2);
    EXPECT_EQ(record.gamma, 100);
    EXPECT_EQ(record.contrast, 0);
    EXPECT_EQ(record.brightness, 200);
    EXPECT_EQ(record.filtering, 0);
    EXPECT_EQ(record.shadowQuality, 2);
    // Borderless covers the desktop.
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.height, 1080);
    EXPECT_TRUE(std::isinf(record.fov));
    const VideoSettings& v = Video();
    EXPECT_EQ(v.fov, 95.0f);
    EXPECT_EQ(v.width, 1920);
    EXPECT_EQ(v.gamma, 100);
    EXPECT_FALSE(v.smartBlurEnabled);
    // Low effects: only pinch and motion blur stay on among the derived switches.
    EXPECT_TRUE(v.pinchEnabled);
    EXPECT_TRUE(v.motionBlurEnabled);
    for (const bool on :
         {v.motionSmoothEnabled, v.monochromaticEnabled, v.colorBurnEnabled, v.colorHighlightEnabled,
          v.vuzoEnabled, v.overlayEnabled, v.predatorEnabled, v.colorDiffusionEnabled, v.haloOcclusionEnabled,
          v.heatShimmeringEnabled, v.perPixelLightingEnabled, v.brightnessEffectEnabled})
        EXPECT_FALSE(on);
    EXPECT_FALSE(Engine::Render::Selection().switchPending);
}

TEST_F(VideoSettingsTest, EffectsQualityDerivesTheSwitches) {
    struct Case {
        int game;
        std::int32_t quality;
        bool mid;  // on from medium
        bool high; // on at high only
        bool brightness;
    };
    // Quality 0 is low, 1 medium and 2 high. The brightness effect at low quality also depends on
    // the game: it stays on for index 2 and goes off for index 1.
    const Case cases[] = {{0, 1, true, false, true},
                          {0, 2, true, true, true},
                          {2, 0, false, false, true},
                          {1, 0, false, false, false}};
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        VideoSettings record = CurrentVideoSettings();
        record.specialEffectsQuality = c.quality;
        // Asking for the effect in each case means that a stored false can only come from the
        // derivation.
        record.brightnessEffectEnabled = true;
        ApplyVideoSettings(record);
        EXPECT_EQ(Video().vuzoEnabled, c.mid);
        EXPECT_EQ(Video().motionSmoothEnabled, c.mid);
        EXPECT_EQ(Video().colorDiffusionEnabled, c.high);
        EXPECT_EQ(Video().perPixelLightingEnabled, c.high);
        EXPECT_EQ(Video().brightnessEffectEnabled, c.brightness) << c.game << " " << c.quality;
    }
}

TEST_F(VideoSettingsTest, RunningRendererReportsRendererChangesAsPendingSwitch) {
    Video().displayId = 1;
    // A windowed size is left alone when applied, so the first record really is identical and
    // counts as no change.
    Video().displayMode = 0;
    Video().width = 1280;
    Video().height = 720;
    Engine::Render::SetRendererStateForTesting(true, 0);
    VideoSettings record = CurrentVideoSettings();
    EXPECT_FALSE(ApplyVideoSettings(record)); // identical record
    record.renderer = 1;
    // The new renderer is stored at once, but the running one is not replaced here. The change is
    // left in the selection as a pending switch with the requested index.
    EXPECT_TRUE(ApplyVideoSettings(record));
    EXPECT_EQ(Video().renderer, 1u);
    EXPECT_TRUE(Engine::Render::Selection().switchPending);
    EXPECT_EQ(Engine::Render::Selection().requested, 1u);
}

TEST_F(VideoSettingsTest, DisplayChangeThatTheRendererCannotFollowThrows) {
    // No window exists, so the display mode cannot be applied.
    Engine::Render::SetRendererStateForTesting(true, 0);
    VideoSettings record = CurrentVideoSettings();
    // Two changes are made so that their order shows. The display part, vsync included, is stored
    // and tried first; its failure throws before the renderer choice is stored, so a caller that
    // catches the error finds the record only partly taken over.
    record.vsyncEnabled = !record.vsyncEnabled;
    record.renderer = 1;
    try {
        ApplyVideoSettings(record);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to apply the selected display settings");
    }
    EXPECT_EQ(Video().vsyncEnabled, record.vsyncEnabled);
    EXPECT_EQ(Video().renderer, 0u); // not stored yet
}

TEST_F(VideoSettingsTest, Direct3D9ChangesFailWithoutItsRenderer) {
    Engine::Render::SetRendererStateForTesting(true, 1);
    VideoSettings record = CurrentVideoSettings();
    record.shadowQuality = 1;
    // The inner handler checks the message and then throws again, because EXPECT_THROW has to see
    // the exception leave the statement.
    EXPECT_THROW(
        {
            try {
                ApplyVideoSettings(record);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Failed to apply the selected shadow quality");
                throw;
            }
        },
        std::runtime_error);
    // The shadow quality is stored only after the renderer accepted it, so the old value remains.
    // Water effects, checked further down, are stored before the renderer is asked and keep the
    // new value even though the call fails.
    EXPECT_EQ(Video().shadowQuality, 0);

    // A fresh copy drops the refused shadow quality. With the old record the call would stop at
    // that change again and never reach the water effects.
    record = CurrentVideoSettings();
    record.waterEffectsEnabled = false;
    try {
        ApplyVideoSettings(record);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to apply the selected water effects");
    }
    EXPECT_FALSE(Video().waterEffectsEnabled);
}

// What the settings asked of the services above them, through the hooks.
struct HookCalls {
    std::vector<std::string> calls;
    bool renderFollows = true;
};
// The hook lambdas capture nothing and reach the recording through this one static object. It
// outlives a test case, so it must be cleared before each use.
HookCalls& Calls() {
    static HookCalls calls;
    return calls;
}
SettingsHooks RecordingHooks() {
    SettingsHooks hooks;
    // Reporting a ready renderer is what makes applying call the other hooks at all.
    hooks.rendererReady = [] { return true; };
    hooks.applyGammaRamp = [](float gamma, float contrast, float brightness) {
        Calls().calls.push_back("gamma " + std::to_string(gamma) + " " + std::to_string(contrast) + " " +
                                std::to_string(brightness));
    };
    // The return value tells whether the renderer followed the change; false makes
    // ApplyVideoSettings throw.
    hooks.applyVideoChange = [](int kind, std::int32_t width, std::int32_t height) {
        Calls().calls.push_back("change " + std::to_string(kind) + " " + std::to_string(width) + "x" +
                                std::to_string(height));
        return Calls().renderFollows;
    };
    hooks.rebuildTextVisuals = [](std::int32_t width, std::int32_t height) {
        Calls().calls.push_back("text visuals " + std::to_string(width) + "x" + std::to_string(height));
    };
    return hooks;
}

TEST_F(VideoSettingsTest, DisplayChangeReachesTheRendererThenTheTextVisuals) {
    struct Case {
        bool renderFollows;
        std::vector<std::string> calls;
    };
    // The stored levels are percentages and reach the hook divided by 100: gamma 50 is 0.5, the
    // untouched contrast of 100 is 1.0 and brightness 200 is 2.0. The ramp goes first, then the
    // size change, and the text visuals are rebuilt only once that has succeeded.
    const Case cases[] = {
        {true, {"gamma 0.500000 1.000000 2.000000", "change 2 1280x720", "text visuals 1280x720"}},
        // A renderer that cannot follow leaves the text visuals alone.
        {false, {"gamma 0.500000 1.000000 2.000000", "change 2 1280x720"}},
    };
    for (const Case& c : cases) {
        Calls() = {};
        Calls().renderFollows = c.renderFollows;
        // The guard lives for one pass of the loop, so the recording hooks are installed anew for
        // each case.
        const SettingsHooksGuard recording(RecordingHooks());
        Video() = {};
        Video().displayId = 1;
        Video().displayMode = 0;
        Video().width = 1920;
        Video().height = 1080;
        VideoSettings record = CurrentVideoSettings();
        record.width = 1280;
        record.height = 720;
        record.gamma = 50;
        record.brightness = 200;
        if (c.renderFollows)
            EXPECT_TRUE(ApplyVideoSettings(record));
        else
            EXPECT_THROW(ApplyVideoSettings(record), std::runtime_error);
        EXPECT_EQ(Calls().calls, c.calls) << c.renderFollows;
    }
}

TEST_F(VideoSettingsTest, WithoutHooksTheRendererCountsAsNotRunning) {
    // An empty set of hooks has no way to report a renderer, and that counts as none running,
    // whatever the renderer's own state says on the next line. The values are stored, but no
    // switch is left pending.
    const SettingsHooksGuard none(SettingsHooks{});
    Engine::Render::SetRendererStateForTesting(true, 0); // only the hooks may say so
    VideoSettings record = CurrentVideoSettings();
    record.width = 1280;
    record.height = 720;
    record.displayMode = 0;
    record.renderer = 1;
    EXPECT_FALSE(ApplyVideoSettings(record));
    EXPECT_EQ(Video().width, 1280);
    EXPECT_EQ(Video().renderer, 1u);
    EXPECT_FALSE(Engine::Render::Selection().switchPending);
}

// The size is replaced only in borderless mode and only for a display in the list; in the other
// cases the record keeps what the caller put in.
TEST_F(VideoSettingsTest, FitBorderlessSizeOnlyTouchesBorderless) {
    VideoSettings record;
    record.displayId = 2;
    record.displayMode = 0;
    record.width = 800;
    record.height = 600;
    FitBorderlessSize(record);
    EXPECT_EQ(record.width, 800);
    record.displayMode = 2;
    FitBorderlessSize(record);
    EXPECT_EQ(record.width, 3440);
    EXPECT_EQ(record.height, 1440);
    record.displayId = 9; // not listed: kept
    record.width = 1;
    FitBorderlessSize(record);
    EXPECT_EQ(record.width, 1);
}

// The accessors work on the stored video settings themselves, so a change shows both through the
// getter and in the record that is written to the file.
TEST_F(VideoSettingsTest, PostEffectSwitchAccessors) {
    SetPredatorEnabled(false);
    EXPECT_FALSE(PredatorEnabled());
    EXPECT_FALSE(Video().predatorEnabled);
    SetHeatShimmeringEnabled(false);
    EXPECT_FALSE(HeatShimmeringEnabled());
    EXPECT_TRUE(FullTextureResolutionEnabled());
}

} // namespace
