/*
 * Runs the whole screen effects pass on a traced renderer and checks which steps it drew, in which
 * order, and what it left behind on the device. Each effect depends on a switch or parameter in
 * the effects state and on an option in the video settings, and the tests vary both. A frame goes
 * through Capture, which redirects drawing into texture A, and then DrawScreenEffectsPass, which
 * ends the capture; a new capture is needed before effects can be drawn again. The steps of the
 * last pass are read back through Steps, while the shadow test listens to the renderer's step
 * journal instead.
 */
#include "render/dx9/screen/ScreenEffectsPass.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/world/CameraOperations.h"
#include "world/view/ViewProjection.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::ReadSurface;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TracedRendererOptions;
using vur::render::PcRenderContext;
namespace Effects = Engine::FX::ScreenEffects;
using Step = ScreenEffectStep;

// A second-game renderer inside its scene with every screen effect off; the scene is captured into
// texture A by switching the heat shimmer option on (it draws nothing without patches).
class ScreenEffectsPassTest : public ::testing::Test {
protected:
    // Starts from a known state: the switches off and the video options at their defaults, apart
    // from the three set here. Without this, settings left by an earlier test could add steps to
    // the expected lists.
    void SetUp() override {
        context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        Engine::Core::App().gameIndex = 1; // the scope puts the game back
        for (std::uint32_t effect = 0; effect < Effects::SwitchCount(1); ++effect)
            Effects::SetSwitch(effect, 0);
        Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
        video = Engine::Config::VideoSettings{};
        video.heatShimmeringEnabled = true;
        video.smartBlurEnabled = false;
        video.colorDiffusionEnabled = false; // its switch follows the defaults only
        frame = nullptr;
        // GetRenderTarget adds a reference, which is dropped at once. The pointer is only
        // borrowed: the tests compare it with the target bound after the pass and read its pixels,
        // but do not release it again.
        context->device->GetRenderTarget(0, &frame);
        frame->Release();
    }
    void TearDown() override { fixture.Destroy(); }
    bool Capture() { return PcRenderContext::BeginPostFxCapture(context); }
    // Copies the recorded step bytes into typed values, so a test can compare the whole order with
    // one vector. A pass that drew no effect gives an empty vector.
    std::vector<Step> Steps() {
        std::uint32_t count = 0;
        const std::uint8_t* steps = LastScreenEffectSteps(count);
        std::vector<Step> out;
        for (std::uint32_t i = 0; i < count; ++i)
            out.push_back(static_cast<Step>(steps[i]));
        return out;
    }

    // Declared before the fixture, so it is constructed first and destroyed last; the effects
    // state and the game are put back after the renderer object is gone.
    ScreenEffectsScope effects{1};
    Dx9RendererFixture fixture{TracedRendererOptions()};
    PcRenderContext* context = nullptr;
    IDirect3DSurface9* frame = nullptr;
};

// With every effect off the pass copies texture A unchanged onto the frame's target and gives the frame
// its targets back.
TEST_F(ScreenEffectsPassTest, WithEveryEffectOffTextureAGoesUnchangedToTheFrameTarget) {
    ASSERT_TRUE(Capture());
    // Four coloured quadrants drawn into A (the current target) with partly transparent alpha.
    const std::uint32_t w = context->width, h = context->height;
    const std::uint32_t colours[4] = {0xFF102030u, 0xFFC08040u, 0xFF00FF00u, 0xFFFFFFFFu};
    // The low bit of q picks the column and the next bit the row. With a target of 640 x 480, q =
    // 1 fills x 320 to 640 and y 0 to 240, and q = 3 the bottom right quarter. Four different
    // colours would reveal a flipped or shifted copy.
    for (std::uint32_t q = 0; q < 4; ++q) {
        const LONG x = (q % 2) * (w / 2), y = (q / 2) * (h / 2);
        const D3DRECT rect{x, y, x + static_cast<LONG>(w / 2), y + static_cast<LONG>(h / 2)};
        ASSERT_EQ(context->device->Clear(1, &rect, D3DCLEAR_TARGET, colours[q], 1.0f, 0), D3D_OK);
    }
    IDirect3DSurface9* a = nullptr;
    ASSERT_EQ(context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &a), D3D_OK);
    // Texture A is read before the pass runs, so the comparison uses the picture that went in. The
    // level surface is released straight after, since GetSurfaceLevel added a reference.
    const auto scene = ReadSurface(*a);
    a->Release();

    DrawScreenEffectsPass(context);

    EXPECT_TRUE(Steps().empty());
    // Ending the capture is part of the pass even when no effect is drawn; otherwise later drawing
    // would still count as captured.
    EXPECT_FALSE(context->postFxTargets.captureActive);
    IDirect3DSurface9* target = nullptr;
    context->device->GetRenderTarget(0, &target);
    EXPECT_EQ(target, frame);
    target->Release();
    const auto shown = ReadSurface(*frame);
    shown.Write("screen-effects-all-off");
    // The loop below uses one index for both pixel arrays, so rows of different length would
    // compare unrelated pixels.
    ASSERT_EQ(shown.Width(), scene.Width());
    // Counts pixels whose colour differs in the low 24 bits; alpha is masked out and takes no part
    // in the result. The copy has to be exact, with no tolerance.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < scene.Pixels().size(); ++i)
        differing += (scene.Pixels()[i] & 0xFFFFFFu) != (shown.Pixels()[i] & 0xFFFFFFu) ? 1 : 0;
    EXPECT_EQ(differing, 0u);
}

// The effects run in their fixed order when switched on and allowed; brightness at exactly 0.5 and an
// effect whose option is off are not drawn.
TEST_F(ScreenEffectsPassTest, EffectsRunInTheirOrderWhenSwitchedOnAndAllowed) {
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    // Brings each case back to the same starting point, since the changes made by the previous
    // case stay in the settings and the effects state. Colour diffusion is missing from the switch
    // list, yet its step is expected, because only its option is turned on here.
    const auto everything = [&] {
        for (std::uint32_t effect :
             {Effects::Brightness, Effects::ColourBurn, Effects::ColourHighlight,
              Effects::Monochrome, Effects::Overlay, Effects::MotionBlur})
            Effects::SetSwitch(effect, 1);
        // Any value away from 0.5 would do to get the brightness step drawn; the second case sets
        // exactly 0.5 to lose it.
        Effects::SetParameter(Effects::Brightness, 0, 0.8f);
        context->screenEffectBytes.historyReset[1] = 0;
        video.brightnessEffectEnabled = video.colorDiffusionEnabled = video.colorBurnEnabled =
            video.colorHighlightEnabled = video.monochromaticEnabled = video.overlayEnabled =
                video.motionBlurEnabled = true;
    };
    // A case is a change applied on top of everything switched on, together with the steps that
    // should remain. The changes run later, inside the loop, and reach the settings and the
    // context by reference.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<Step> steps;
    };
    // Motion blur is followed by the history copy. The copy stays in the list even when the blur
    // is skipped, so the next frame has a picture to blend with.
    const std::vector<Step> all{Step::Brightness,      Step::ColourDiffusion, Step::ColourBurn,
                                Step::ColourHighlight, Step::Monochrome,      Step::Overlay,
                                Step::MotionBlur,      Step::HistoryCopy};
    const Case cases[] = {
        {"everything", [] {}, all},
        {"brightness at 0.5",
         [] { Effects::SetParameter(Effects::Brightness, 0, 0.5f); },
         {Step::ColourDiffusion, Step::ColourBurn, Step::ColourHighlight, Step::Monochrome, Step::Overlay,
          Step::MotionBlur, Step::HistoryCopy}},
        {"monochrome option off",
         [&] { video.monochromaticEnabled = false; },
         {Step::Brightness, Step::ColourDiffusion, Step::ColourBurn, Step::ColourHighlight, Step::Overlay,
          Step::MotionBlur, Step::HistoryCopy}},
        {"motion blur skipped this frame",
         [&] { context->screenEffectBytes.historyReset[1] = 1; },
         {Step::Brightness, Step::ColourDiffusion, Step::ColourBurn, Step::ColourHighlight, Step::Monochrome,
          Step::Overlay, Step::HistoryCopy}},
    };
    for (const Case& c : cases) {
        // The order matters: the reset comes first, then the change of this case, then the capture
        // and the pass. Reversed, the reset would undo the change.
        everything();
        c.change();
        ASSERT_TRUE(Capture()) << c.name;
        DrawScreenEffectsPass(context);
        EXPECT_EQ(Steps(), c.steps) << c.name;
        EXPECT_EQ(context->screenEffectBytes.historyReset[1], 0) << c.name << ": the skip lasts one frame";
        EXPECT_EQ(context->screenEffectBytes.historyValid, 1) << c.name;
        EXPECT_FALSE(context->postFxTargets.captureActive) << c.name;
    }
    // Without the capture the pass only restores.
    DrawScreenEffectsPass(context);
    // The last case recorded seven steps, so an empty list here shows that each pass starts its
    // record afresh, even when there is nothing to draw.
    EXPECT_TRUE(Steps().empty());
}

// The third game's pulsing highlight goes over the scene while it is on and the overlay option allows it.
TEST_F(ScreenEffectsPassTest, TheThirdGamesPulsingHighlightFollowsTheOverlayOption) {
    // SetUp has prepared the second game, and only the index is changed here. The other effects
    // stay switched off, so the pulsing highlight is the one step that can appear.
    Engine::Core::App().gameIndex = 2;
    Engine::Render::PulsingOverlay& pulse = Effects::CurrentState().pulsingHighlight;
    pulse.SetParameter(0, static_cast<float>(0x80FFFFFF));
    pulse.SetParameter(1, 0.0f);
    pulse.SetParameter(2, 0.5f);
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    // The parameters stay the same in both turns, so the option alone decides whether the step is
    // drawn.
    for (const bool allowed : {false, true}) {
        video.overlayEnabled = allowed;
        ASSERT_TRUE(Capture());
        DrawScreenEffectsPass(context);
        EXPECT_EQ(Steps(), allowed ? std::vector<Step>{Step::PulsingOverlay} : std::vector<Step>{}) << allowed;
    }
}

// The third game projects its object shadows after the effects under the world's camera again: the
// effects' own transforms are replaced by the camera's projection first. Without a camera the projection
// is left out.
TEST_F(ScreenEffectsPassTest, TheThirdGameProjectsObjectShadowsUnderTheWorldCameraAgain) {
    Engine::Core::App().gameIndex = 2;
    Engine::World::ViewProjection view;
    // The context is made to point at a local object for this test. The old pointer has to go back
    // before the test ends, because TearDown still uses the context after that object is gone.
    Engine::World::ViewProjection* const viewWas = context->viewFrame;
    context->viewFrame = &view;
    for (const bool cameraApplied : {false, true}) {
        // Cleared on each turn so that the first one really runs without a camera and the second
        // gets its mark from ApplyCamera alone.
        context->worldFrameRecords.cameraApplied = 0;
        if (cameraApplied)
            ApplyCamera(context, Engine::Math::Transform::Value::Identity(), 1.2f);
        // Keeps the projection the camera has just set. The identity written next plays the part
        // of the effects' own transform, so finding the camera's matrix again after the pass
        // proves that it was put back.
        const Engine::Math::Matrix4 cameraProjection = context->shaderTransforms.b;
        ShaderTransforms::SetProjection(context->shaderTransforms, context->vertexShaders,
                                        Engine::Math::Matrix4::Identity());
        std::vector<std::string> steps;
        // The journal writes into a local vector, so it is detached right after the pass, before
        // the vector goes out of scope at the end of the turn.
        vur::render::SetStepJournal(&steps);
        DrawScreenEffectsPass(context);
        vur::render::SetStepJournal(nullptr);
        const bool projected =
            std::find(steps.begin(), steps.end(), "object shadow projection") != steps.end();
        EXPECT_EQ(projected, cameraApplied);
        // Compared byte for byte: the same camera must give the very same matrix, not one that is
        // merely close. Without a camera there is no projection to expect.
        if (cameraApplied)
            EXPECT_EQ(std::memcmp(&context->shaderTransforms.b, &cameraProjection, sizeof cameraProjection), 0);
    }
    context->worldFrameRecords.cameraApplied = 0;
    context->viewFrame = viewWas;
}

} // namespace
