/*
 * Checks the scene passes one by one: deciding whether a frame must be captured, redirecting it
 * into an auxiliary target and back, shrinking it for the vision composite, and drawing letterbox
 * bars. The fixture opens a frame on its own target and clears the trace, so a test sees only the
 * calls of the pass it runs. Options and effect state are global, while the render state is kept
 * in the context; tests set both before calling a pass. Results are judged by the calls made, by
 * the state left behind and, where the picture matters, by reading pixels back.
 */
#include "render/dx9/postfx/PostFxPrograms.h"
#include "render/dx9/postfx/ScenePasses.h"
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::ContainsInOrder;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadSurface;
using Karnwick::Testing::ScreenEffectsScope;
using Karnwick::Testing::TestImage;
using Karnwick::Testing::TracedRendererOptions;
using Karnwick::Testing::TraceEntry;
using Method = Engine::Render::DX9::D3D9::Method;
using vur::render::PcRenderContext;
namespace Effects = Engine::FX::ScreenEffects;

// Returns the live settings, so a write through the reference is seen by the next pass that runs.
Engine::Config::VideoSettings& Video() {
    return Engine::Config::CurrentSettings().video;
}

// Every option that can ask for the capture off, so that a case switches on only its own.
void AllCaptureOptionsOff() {
    // An option for a new capturing effect has to be added here; left on, it would make the check
    // before each case's own switch fail. Letterboxing is not in the list.
    Engine::Config::VideoSettings& video = Video();
    video.motionBlurEnabled = video.pinchEnabled = video.motionSmoothEnabled = video.brightnessEffectEnabled =
        video.colorDiffusionEnabled = video.colorBurnEnabled = video.colorHighlightEnabled =
            video.monochromaticEnabled = video.overlayEnabled = video.smartBlurEnabled =
                video.speedKillBlurEnabled = video.heatShimmeringEnabled = false;
}

class ScenePassesTest : public ::testing::Test {
protected:
    // Both SetUp versions go through here, with their own size and game. The trace is forced on
    // whatever the options say, because the tests read it.
    void Start(Dx9RendererOptions options, int game) {
        options.trace = true;
        fixture = std::make_unique<Dx9RendererFixture>(options);
        context = fixture->Activate();
        ASSERT_NE(context, nullptr);
        effects = std::make_unique<ScreenEffectsScope>(game);
        ASSERT_TRUE(context->inScene);
        // Begin puts the frame on its own target and not on the back buffer, which the passes that
        // read the frame rely on. The trace is cleared after it, so none of this preparation is
        // counted.
        ASSERT_TRUE(SUCCEEDED(FrameTarget::Begin(context->frameTarget)));
        fixture->Layer().Recorder().ClearTrace();
    }
    void SetUp() override { Start(TracedRendererOptions(), 0); }
    void TearDown() override {
        // A test may end with a capture still active, so the capture is ended first, while the
        // device is alive and the effect state is still in place. The renderer goes last.
        PcRenderContext::EndPostFxCapture(context);
        effects.reset();
        fixture->Destroy();
    }
    std::vector<TraceEntry> Calls(std::initializer_list<Method> methods) {
        return Only(fixture->Layer().Trace(), methods);
    }
    // The reference added by GetRenderTarget is returned at once, so callers get a pointer for
    // comparing and must not release it. It stays valid while the surface is bound or otherwise
    // owned.
    IDirect3DSurface9* RenderTarget() {
        IDirect3DSurface9* surface = nullptr;
        context->device->GetRenderTarget(0, &surface);
        if (surface)
            surface->Release();
        return surface;
    }
    // Clears the colour of whatever target is bound at the moment, so during a capture it fills
    // the auxiliary target and not the frame. Depth is left alone.
    void FillFrame(D3DCOLOR colour) { context->device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0); }

    std::unique_ptr<Dx9RendererFixture> fixture;
    std::unique_ptr<ScreenEffectsScope> effects;
    PcRenderContext* context = nullptr;
};

// Each screen effect asks for the capture only with its switch, its option, its validated profiles and
// its own conditions; heat shimmering needs its option alone.
TEST_F(ScenePassesTest, EachEnabledEffectAsksForTheCapture) {
    auto& state = Effects::CurrentState();
    auto& valid = context->pixelShaders.valid;
    // A case is checked three times: nothing asked for, then everything the effect needs, then one
    // condition taken away again.
    struct Case {
        const char* name;
        int game;
        std::function<void()> enable;
        std::function<void()> spoil; // one missing condition
    };
    // The spoiling steps leave the rest of the case in place, so a refusal is due to that one
    // condition. For the third game's overlay the record stays active and only the game index
    // changes, from 2 to 1.
    const Case cases[] = {
        {"heat shimmering alone", 0, [&] { Video().heatShimmeringEnabled = true; }, [&] {}},
        {"motion blur", 0, [&] { state.switches[1] = 1, Video().motionBlurEnabled = true; },
         [&] { valid[5] = 0; }},
        {"pinch", 0,
         [&] {
             state.switches[17] = 1, Video().pinchEnabled = true;
             // The alpha is 259 here and 256 when spoiled. Their low bytes are 3 and 0, so the
             // second is refused even though the number itself is far from zero.
             state.pinch.gridSize = 16.0f, state.pinch.exponent = 2.0f, state.pinch.alpha = 256.0f + 3.0f;
         },
         [&] { state.pinch.alpha = 256.0f; }},
        {"motion smooth", 0, [&] { state.switches[4] = 1, Video().motionSmoothEnabled = true; },
         [&] { state.letterboxFraction = 0.1f; }},
        {"brightness", 1,
         [&] {
             state.switches[8] = 1, Video().brightnessEffectEnabled = true;
             // A level of 0.8 asks for the capture and 0.5 does not, although the switch and the
             // option stay on.
             Effects::SetParameter(8, 0, 0.8f);
         },
         [&] { Effects::SetParameter(8, 0, 0.5f); }},
        {"colour diffusion", 0, [&] { state.switches[21] = 1, Video().colorDiffusionEnabled = true; },
         [&] { valid[15] = 0; }},
        {"colour burn", 1, [&] { state.switches[25] = 1, Video().colorBurnEnabled = true; },
         [&] { valid[24] = 0; }},
        {"colour highlight", 1, [&] { state.switches[26] = 1, Video().colorHighlightEnabled = true; },
         [&] { valid[25] = 0; }},
        {"monochrome", 1, [&] { state.switches[27] = 1, Video().monochromaticEnabled = true; },
         [&] { valid[23] = 0; }},
        {"overlay", 1, [&] { state.switches[29] = 1, Video().overlayEnabled = true; },
         [&] { valid[20] = 0; }},
        {"third game's overlay record", 2,
         [&] { state.pulsingHighlight.active = 1, Video().overlayEnabled = true; },
         [&] { Engine::Core::App().gameIndex = 1; }},
        {"smart blur", 0, [&] { state.switches[22] = 1, Video().smartBlurEnabled = true; },
         [&] { Video().smartBlurEnabled = false; }},
        {"speed-kill blur", 2,
         [&] {
             // A strength of 0.5 is accepted; the spoiling step makes it infinite, which must
             // count as no effect.
             state.speedKillSwitch = 1, state.speedKillStrength = 0.5f, Video().speedKillBlurEnabled = true;
         },
         [&] { state.speedKillStrength = std::numeric_limits<float>::infinity(); }},
    };
    // This is a copy, not a reference: the cases clear entries of the live table, and each starts
    // again from these values.
    const auto savedValid = valid;
    for (const Case& c : cases) {
        // The scope sets the game for this case and lasts for one turn of the loop, so an index
        // changed by a spoiling step does not reach the next case.
        ScreenEffectsScope scope(c.game);
        valid = savedValid;
        AllCaptureOptionsOff();
        EXPECT_FALSE(PostFxCaptureNeeded(context)) << c.name;
        c.enable();
        EXPECT_TRUE(PostFxCaptureNeeded(context)) << c.name;
        c.spoil();
        // Heat shimmering has no condition to take away, so its empty spoiling step must leave the
        // answer at true; for the other cases it must turn false.
        EXPECT_EQ(PostFxCaptureNeeded(context), std::string(c.name) == "heat shimmering alone") << c.name;
    }
    valid = savedValid;
}

// The capture sends the frame into auxiliary target 0 (cleared) and holds the frame's surfaces until the
// chain puts them back; a second capture in the frame does nothing.
TEST_F(ScenePassesTest, TheCaptureRedirectsTheFrameAndGivesItBack) {
    IDirect3DSurface9* frame = RenderTarget();
    Video().heatShimmeringEnabled = true;
    FillFrame(0xFF203040u);
    ASSERT_TRUE(PcRenderContext::BeginPostFxCapture(context));
    IDirect3DSurface9* auxiliary = RenderTarget();
    EXPECT_NE(auxiliary, frame);
    EXPECT_TRUE(context->postFxTargets.captureActive);
    // The frame's surfaces are fetched before the target changes, since afterwards the device
    // would hand back the auxiliary one. The clear comes after the switch; before it, it would
    // wipe the frame.
    EXPECT_TRUE(ContainsInOrder(
        fixture->Layer().Trace(),
        {Call(Method::GetRenderTarget, 0u), Call(Method::GetDepthStencilSurface),
         Call(Method::SetRenderTarget, 0u, auxiliary),
         Call(Method::Clear, 0u, nullptr, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), 0u)}));
    // False here means that no new capture was begun, not that none is running: the first one
    // stays active.
    EXPECT_FALSE(PcRenderContext::BeginPostFxCapture(context)) << "already active";

    // The frame was dark before the capture, and green goes only into the auxiliary target.
    // Finding green in the frame afterwards shows that the picture was copied back and not merely
    // that the old target was bound again.
    FillFrame(0xFF00FF00u);
    PcRenderContext::EndPostFxCapture(context);
    EXPECT_EQ(RenderTarget(), frame);
    EXPECT_FALSE(context->postFxTargets.captureActive);
    EXPECT_EQ(context->postFxTargets.savedBackBuffer, nullptr);
    EXPECT_TRUE(PixelIs(ReadSurface(*frame), 10, 10, 0xFF00FF00u)) << "the captured picture is the frame's";
}

// A reset while the scene is captured lets the held surfaces go (the device refuses Reset while they are
// held) and leaves the frame uncaptured.
TEST_F(ScenePassesTest, AResetLetsACaptureGo) {
    Video().heatShimmeringEnabled = true;
    ASSERT_TRUE(PcRenderContext::BeginPostFxCapture(context));
    ASSERT_TRUE(PcRenderContext::ResetDevice(context, false, false));
    context->inScene = SUCCEEDED(context->device->BeginScene());
    EXPECT_FALSE(context->postFxTargets.captureActive);
    EXPECT_EQ(context->postFxTargets.savedBackBuffer, nullptr);
    EXPECT_EQ(context->postFxTargets.savedDepthStencil, nullptr);
    // After the reset the frame has to be put on its own target again before a capture can
    // redirect it.
    ASSERT_TRUE(SUCCEEDED(FrameTarget::Begin(context->frameTarget)));
    // This capture is left running on purpose of the check; TearDown ends it.
    EXPECT_TRUE(PcRenderContext::BeginPostFxCapture(context)) << "the next frame captures again";
}

// A failing step releases what the capture took and leaves the frame on its own target.
TEST_F(ScenePassesTest, AFailedCaptureReleasesWhatItTook) {
    IDirect3DSurface9* frame = RenderTarget();
    Video().heatShimmeringEnabled = true;
    // Each turn refuses a different step, so the capture is broken off with a different set of
    // surfaces already taken.
    for (const Method method : {Method::GetRenderTarget, Method::GetDesc, Method::GetSurfaceLevel,
                                Method::GetDepthStencilSurface, Method::SetRenderTarget}) {
        fixture->Layer().Recorder().FailCall(method, 1, D3DERR_INVALIDCALL);
        EXPECT_FALSE(PcRenderContext::BeginPostFxCapture(context)) << static_cast<int>(method);
        // Disarming must come before the check, because RenderTarget itself calls GetRenderTarget,
        // and a failure still armed would spoil the answer.
        fixture->Layer().Recorder().DisarmAll();
        EXPECT_EQ(RenderTarget(), frame);
        EXPECT_FALSE(context->postFxTargets.captureActive);
    }
    // The auxiliary targets cannot be made: nothing is taken either.
    context->auxiliaryTargets.width = 1;
    // With the remembered width set to 1 the targets no longer match the frame, so they have to be
    // made again; otherwise CreateTexture would not be called and the armed failure would not be
    // met.
    fixture->Layer().Recorder().FailCall(Method::CreateTexture, 1, E_OUTOFMEMORY);
    EXPECT_FALSE(PcRenderContext::BeginPostFxCapture(context));
    EXPECT_EQ(context->auxiliaryTargets.textures[0], nullptr);
    EXPECT_EQ(RenderTarget(), frame);
    fixture->Layer().Recorder().DisarmAll();
    // A post-FX program that does not compile skips the capture as well.
    IDirect3DPixelShader9*& burn = context->pixelShaders.shaders[24];
    // Only the pointer is cleared; the created flag stays set, so the null pointer alone has to
    // mark the slot as empty. The targets can be made again by now, which leaves the program as
    // the reason for the refusal.
    burn->Release();
    burn = nullptr;
    ReplacePostFxProgramSourceForTesting(24, "float4 other() : COLOR { return 0; }");
    EXPECT_FALSE(PcRenderContext::BeginPostFxCapture(context));
    // This fixture's TearDown does not reset program sources, so the replacement has to be taken
    // back here or later tests would compile it.
    ReplacePostFxProgramSourceForTesting(24, {});
    EXPECT_EQ(RenderTarget(), frame);
    EXPECT_FALSE(context->postFxTargets.captureActive);
    // The fixture's end checks that no surface reference was left behind.
}

// Not outside the scene, without the option of any effect, or when the game is not the first (letterbox).
TEST_F(ScenePassesTest, LetterboxBarsNeedTheFirstGameTheOptionAndAFraction) {
    struct Case {
        const char* name;
        int game;
        bool option;
        float fraction;
    };
    // Each case breaks one condition and meets the other two, so no bar may be drawn in any of
    // them.
    for (const Case& c : {Case{"second game", 1, true, 0.1f}, Case{"option off", 0, false, 0.1f},
                          Case{"no fraction", 0, true, 0.0f}, Case{"negative", 0, true, -0.2f}}) {
        ScreenEffectsScope scope(c.game);
        Video().letterboxingEnabled = c.option;
        Effects::CurrentState().letterboxFraction = c.fraction;
        PcRenderContext::DrawLetterbox(context);
        // The trace is not cleared between cases, so a bar drawn in one case makes the later ones
        // fail too; the first name reported is the one to look at.
        EXPECT_TRUE(Calls({Method::DrawIndexedPrimitive}).empty()) << c.name;
    }
}

// Without a frame copy (the frame on the back buffer) the composite draws nothing; a prepared mask is not
// prepared twice.
TEST_F(ScenePassesTest, VisionPassesNeedTheirInputs) {
    context->worldFrame.visionState[1] = 1;
    IDirect3DSurface9* backBuffer = context->frameTarget.backBuffer;
    // Binding the back buffer directly takes the frame off its own target. The trace is cleared
    // next because this call is itself a SetRenderTarget, which the check below must not find.
    context->device->SetRenderTarget(0, backBuffer);
    fixture->Layer().Recorder().ClearTrace();
    PcRenderContext::DrawVisionComposite(context);
    EXPECT_TRUE(Calls({Method::DrawIndexedPrimitive, Method::SetRenderTarget}).empty());
    EXPECT_EQ(context->worldFrame.visionState[1], 0) << "the mask is used up";

    // With the flag already set, the call reports success without touching the device, hence the
    // wholly empty trace.
    context->worldFrame.visionState[0] = 1;
    fixture->Layer().Recorder().ClearTrace();
    EXPECT_TRUE(PcRenderContext::BeginVisionCapture(context));
    EXPECT_TRUE(fixture->Layer().Trace().empty());
    context->worldFrame.visionState[0] = 0;
    // Only the flag of profile 39 is cleared, not its shader, so putting the value back is enough
    // to make the profile usable again.
    const std::uint8_t saved = context->pixelShaders.created[39];
    context->pixelShaders.created[39] = 0;
    EXPECT_FALSE(PcRenderContext::BeginVisionCapture(context));
    context->pixelShaders.created[39] = saved;
    EXPECT_TRUE(PcRenderContext::BeginVisionCapture(context));
    // The successful call sets the flag itself, and that is what makes a repeated call return
    // early.
    EXPECT_EQ(context->worldFrame.visionState[0], 1);
}

// The composite shrinks the frame through the chain and blends the 64 target over the whole screen by
// destination alpha with profile 39 and c7 = 0.25.
TEST_F(ScenePassesTest, TheVisionCompositeBlendsTheShrunkFrame) {
    context->worldFrame.visionState[1] = 1;
    PcRenderContext::DrawVisionComposite(context);
    const SquareChain& chain = context->postFxTargets.squareChain1;
    // Three draws fill the 256, 128 and 64 squares in turn, each after its target is bound. The
    // fourth draws textures[2], the 64 square (256 >> 2), over the screen. Blending is switched
    // off at the end so that it does not carry over into later draws.
    EXPECT_TRUE(ContainsInOrder(
        fixture->Layer().Trace(),
        {Call(Method::SetRenderTarget, 0u, chain.surfaces[0]), Call(Method::DrawIndexedPrimitive),
         Call(Method::SetRenderTarget, 0u, chain.surfaces[1]), Call(Method::DrawIndexedPrimitive),
         Call(Method::SetRenderTarget, 0u, chain.surfaces[2]), Call(Method::DrawIndexedPrimitive),
         Call(Method::SetRenderState, D3DRS_SRCBLEND, static_cast<DWORD>(D3DBLEND_DESTALPHA)),
         Call(Method::SetTexture, 0u, chain.textures[2]),
         Call(Method::SetPixelShader, context->pixelShaders.shaders[39]), Call(Method::DrawIndexedPrimitive),
         Call(Method::SetRenderState, D3DRS_ALPHABLENDENABLE, static_cast<DWORD>(FALSE))}));
    // The count of 1 means one register of four floats, so the array needs all four places.
    std::array<float, 4> c7{};
    context->device->GetPixelShaderConstantF(7, c7.data(), 1);
    EXPECT_EQ(c7, (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    // The pass changed device state itself, so every group must be marked for sending again.
    EXPECT_EQ(context->renderMode.dirtyGroups, 0xFFFFFFFFu);
}

// The picture a person looks at: alpha (which the passes may leave at 0) shown opaque.
void WriteOpaque(const TestImage& image, const std::string& name) {
    // The pixels are copied before alpha is changed, so the caller can go on checking the image as
    // it was read.
    std::vector<std::uint32_t> pixels = image.Pixels();
    for (std::uint32_t& pixel : pixels)
        pixel |= 0xFF000000u;
    TestImage(image.Width(), image.Height(), std::move(pixels)).Write(name);
}

// The chain's 256 target of a uniform frame holds the frame's colour, and so do 128 and 64.
TEST_F(ScenePassesTest, TheDownsampleChainKeepsAUniformFramesColour) {
    // Averaging a single colour gives that colour again, so a different value points to a wrong
    // blend, or to samples from outside the picture.
    FillFrame(0xFF3366CCu);
    IDirect3DSurface9* frame = RenderTarget();
    ASSERT_TRUE(PcRenderContext::BuildDownsampleChain(context));
    EXPECT_EQ(RenderTarget(), frame);
    const SquareChain& chain = context->postFxTargets.squareChain1;
    for (std::uint32_t level = 0; level < 3; ++level) {
        TestImage image = ReadSurface(*chain.surfaces[level]);
        const std::uint32_t size = SquareChain::SizeOf(level);
        // The two opposite corners are where sampling past the edge would show; the third point
        // lies inside, at (128, 85) in the 256 square.
        for (const auto& [x, y] : {std::pair{0u, 0u}, {size / 2, size / 3}, {size - 1, size - 1}})
            EXPECT_EQ(image.At(x, y) & 0xFFFFFFu, 0x3366CCu) << size << " at " << x << ", " << y;
        if (level == 0)
            WriteOpaque(image, "postfx-downsample-256");
    }
}

// Each field first gets a value other than the one expected, so the checks fail if the call skips
// it. A pass sets states directly, so the remembered ones no longer describe the device; marking
// all groups dirty and replacing the last draw flags keeps later draws from relying on them.
TEST_F(ScenePassesTest, RestoreAfterPassMarksEverythingToBeSentAgain) {
    context->renderMode.dirtyGroups = 0;
    context->renderMode.lastDrawFlags = 5;
    context->vertexShaders.ClearDirty();
    context->vertexShaders.pendingKey.lighting = 1;
    PcRenderContext::RestoreAfterPass(context);
    EXPECT_EQ(context->renderMode.dirtyGroups, 0xFFFFFFFFu);
    EXPECT_EQ(context->renderMode.lastDrawFlags, 0xFFFFFFFFu);
    EXPECT_TRUE(context->vertexShaders.keyDirty);
    EXPECT_TRUE(context->vertexShaders.lightsDirty);
    EXPECT_EQ(context->vertexShaders.pendingKey.lighting, 0);
}

// Runs the same fixture at 1280 by 720, where a fraction of 0.1 gives whole rows. SetUp replaces
// the base version completely, so only one renderer is started.
class LetterboxPixelsTest : public ScenePassesTest {
protected:
    void SetUp() override {
        Dx9RendererOptions options;
        options.width = 1280;
        options.height = 720;
        Start(options, 0);
    }
};

// The first game at 720 high with a fraction of 0.1: black bars over rows 0-71 and 648-719.
TEST_F(LetterboxPixelsTest, TwoBlackBarsOf72Rows) {
    Video().letterboxingEnabled = true;
    Effects::CurrentState().letterboxFraction = 0.1f;
    // Mid grey differs from the bars' black, so both a missing bar and one that is too tall show
    // up.
    FillFrame(0xFF808080u);
    PcRenderContext::DrawLetterbox(context);
    EXPECT_EQ(Calls({Method::DrawIndexedPrimitive}).size(), 2u);
    const TestImage image = ReadSurface(*RenderTarget());
    WriteOpaque(image, "postfx-letterbox-1280x720");
    // 720 * 0.1 = 72 rows, and 720 - 72 = 648 is the lower bar's first row. Rows 71 and 648 here,
    // with 72 and 647 below, lie on either side of the two edges, so a bar one row off is caught.
    // The columns cover both ends of the width.
    for (const std::uint32_t y : {0u, 71u, 648u, 719u})
        for (const std::uint32_t x : {0u, 640u, 1279u})
            EXPECT_EQ(image.At(x, y) & 0xFFFFFFu, 0u) << x << ", " << y;
    for (const std::uint32_t y : {72u, 360u, 647u})
        EXPECT_EQ(image.At(640, y) & 0xFFFFFFu, 0x808080u) << y;
    EXPECT_EQ(context->renderMode.dirtyGroups, 0xFFFFFFFFu);
}

} // namespace
