/*
 * Draws the full-screen effects over a scene captured in texture A. DrawScreenEffectsPass fetches
 * the surfaces of A and B, hands them to RunEffects, then copies A to the frame target and
 * releases what the capture held. RunEffects first works out which effects are on, from game
 * switches, options and available programs, and then applies them in sequence so that one effect's
 * result is the next one's input. B carries the previous picture between frames for the history
 * effects, guarded by reset and valid flags in the context. Device state also carries over from
 * step to step, so the order of the calls matters.
 */
#include "render/dx9/screen/ScreenEffectsPass.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxState.h"
#include "render/dx9/postfx/SmartBlur.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/screen/DiffusionChain.h"
#include "render/dx9/screen/HeatShimmerPatches.h"
#include "render/dx9/screen/MotionSmoothing.h"
#include "render/dx9/screen/PinchPass.h"
#include "render/dx9/screen/RadialBlur.h"
#include "render/dx9/world/CameraOperations.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/WorldPasses.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"

#include <array>
#include <cmath>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;
namespace Effects = FX::ScreenEffects;

// Leaves the target's alpha channel untouched while colour is written.
constexpr std::uint32_t ScreenWriteRgb =
    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;
constexpr std::uint32_t ScreenWriteAll = ScreenWriteRgb | D3DCOLORWRITEENABLE_ALPHA;

// Sixteen slots cover the fifteen steps, which are logged at most once per pass; an entry beyond
// the array would be dropped, not written past its end.
struct ScreenStepLog {
    std::array<std::uint8_t, 16> steps{};
    std::uint32_t count = 0;
    void Add(ScreenEffectStep step) {
        if (count < steps.size())
            steps[count++] = static_cast<std::uint8_t>(step);
    }
};
// Static storage, so the pointer given out by LastScreenEffectSteps outlives the pass, though the
// next pass rewrites what it points to.
ScreenStepLog& StepLog() {
    static ScreenStepLog log;
    return log;
}

// The number of switches depends on the running game. The bound is tested before the array is
// read, so an effect the current game lacks counts as off.
bool ScreenSwitchOn(std::uint32_t effect) {
    return effect < Effects::SwitchCount(Core::CurrentGame()) &&
           Effects::CurrentState().switches[effect] != 0;
}

// What one frame of the pass works with: A and B with their level-0 surfaces, the frame target.
struct ScreenTargets {
    // The textures are borrowed from the context. The surfaces a and b hold references taken with
    // GetSurfaceLevel, which DrawScreenEffectsPass releases; either is null if its texture is
    // absent or the call failed.
    IDirect3DTexture9* textureA = nullptr;
    IDirect3DTexture9* textureB = nullptr;
    IDirect3DSurface9* a = nullptr;
    IDirect3DSurface9* b = nullptr;
    IDirect3DSurface9* frame = nullptr;
};

// Does nothing when slot 0 has no created program, so the stages then stay as the caller left
// them.
void DefaultStagesWithPrograms(PcRenderContext* context) {
    if (context->pixelShaders.created[0])
        SetDefaultTextureStages(context->device);
}

// Supplies just the geometry and colour. The caller must already have set the target, textures,
// program and blending.
void FullScreenRect(PcRenderContext* context, std::uint32_t colour) {
    DrawPostFxRect(context,
                   {0.0f, 0.0f, static_cast<float>(context->width), static_cast<float>(context->height)},
                   colour, FullTextureRect);
}

// Clears stages 1 to 3 so that a texture left by an earlier effect, such as the palette, is not
// still bound.
void SourceAOnly(IDirect3DDevice9* device, const ScreenTargets& t) {
    DeviceState::SetTexture(device, 0, t.textureA);
    for (std::uint32_t stage = 1; stage <= 3; ++stage)
        DeviceState::SetTexture(device, stage, nullptr);
}

// The frame target's result back into A.
void CopyFrameIntoA(IDirect3DDevice9* device, const ScreenTargets& t) {
    // Takes the frame surface off target 0 before it becomes the copy source. A stays bound as the
    // target afterwards, so an effect that samples A must select the frame target first, as
    // ApplyColorFilter does.
    DeviceState::SetRenderTarget0(device, t.a);
    DeviceState::StretchRect(device, t.frame, t.a);
}

// An index past the table gives null, like an empty entry; the callers then skip setting a
// program.
IDirect3DPixelShader9* PostFxProgram(PcRenderContext* context, std::uint32_t n) {
    return n < context->pixelShaders.shaders.size() ? context->pixelShaders.shaders[n] : nullptr;
}

// Shared by brightness, burn and highlight: reads A through one program into the frame target,
// then brings the result back to A. A null c1 leaves constant register 1 as it was.
void ApplyColorFilter(PcRenderContext* context, const ScreenTargets& t, std::uint32_t program,
                      const float* c0, const float* c1) {
    IDirect3DDevice9* device = context->device;
    DeviceState::SetRenderTarget0(device, t.frame);
    SourceAOnly(device, t);
    // With blending off the program's output replaces the frame's pixels, so what an earlier
    // effect left there does not show through.
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    if (program == 0)
        DefaultStagesWithPrograms(context);
    else if (IDirect3DPixelShader9* shader = PostFxProgram(context, program))
        DeviceState::SetPixelShader(device, shader);
    DeviceState::SetPixelShaderConstantF(device, 0, c0, 1);
    if (c1)
        DeviceState::SetPixelShaderConstantF(device, 1, c1, 1);
    FullScreenRect(context, 0xFFFFFFFFu);
    // Unset so that the following steps do not inherit this program.
    DeviceState::SetPixelShader(device, nullptr);
    CopyFrameIntoA(device, t);
}

// Profile 27 adds 2 × (c0 - 0.5) to the colour and passes alpha through. The write mask is widened
// for this draw so that A's alpha reaches the frame target and survives the copy back, then
// narrowed again for the later steps.
void ApplyBrightness(PcRenderContext* context, const ScreenTargets& t) {
    IDirect3DDevice9* device = context->device;
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ScreenWriteAll);
    ApplyColorFilter(context, t, 27, Effects::CurrentState().brightnessScale, nullptr);
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ScreenWriteRgb);
}

// Recolours through a palette: profile 23 uses the scene's green and blue as coordinates into the
// texture on stage 1, then mixes the looked-up colour with the scene.
void ApplyMonochromatic(PcRenderContext* context, const ScreenTargets& t) {
    IDirect3DDevice9* device = context->device;
    DeviceState::SetRenderTarget0(device, t.frame);
    DeviceState::SetTexture(device, 0, t.textureA);
    DeviceState::SetTexture(device, 1, context->paletteTexture);
    // Clamped so that a green or blue near 0 or 1 does not filter in colours from the opposite
    // edge of the palette.
    DeviceState::SetSamplerState(device, 1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    if (IDirect3DPixelShader9* shader = PostFxProgram(context, 23))
        DeviceState::SetPixelShader(device, shader);
    // The program reads just the alpha of c0, as the mix weight: 0 keeps the scene, 1 gives the
    // pure palette colour, 0.25 a quarter of it.
    const float tint[4] = {0.0f, 0.0f, 0.0f, Effects::CurrentState().monochrome.parameters[0]};
    DeviceState::SetPixelShaderConstantF(device, 0, tint, 1);
    // Point sampling makes one pixel's own green and blue choose the palette entry; a blend of
    // neighbours could land on an unrelated one.
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    FullScreenRect(context, 0xFFFFFFFFu);
    DeviceState::SetPixelShader(device, nullptr);
    CopyFrameIntoA(device, t);
    // Stage 0's sampler is shared with the steps that follow, so linear filtering has to come
    // back.
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
}

void ApplyOverlay(PcRenderContext* context, const ScreenTargets& t) {
    IDirect3DDevice9* device = context->device;
    SourceAOnly(device, t);
    if (IDirect3DPixelShader9* shader = PostFxProgram(context, 20))
        DeviceState::SetPixelShader(device, shader);
    // Profile 20 reads its tint from c7 and outputs 2 × scene × c7, so 0.5 leaves a channel
    // unchanged and 0.25 halves it.
    DeviceState::SetPixelShaderConstantF(device, 7, Effects::CurrentState().overlay, 1);
    FullScreenRect(context, 0xFFFFFFFFu);
    DefaultStagesWithPrograms(context);
}

// The third game's pulsing highlight: its image added twice over the scene with the two colours it gives
// this frame. False when it gives nothing or the scene cannot be copied onto the frame target.
bool ApplyPulsingOverlay(PcRenderContext* context, const ScreenTargets& t) {
    IDirect3DDevice9* device = context->device;
    // Advanced before anything can fail, so the pulse keeps time even in a frame where the copy
    // below does not succeed.
    const Render::PulsingOverlay::Output pulse =
        Effects::CurrentState().pulsingHighlight.Advance(Core::Clock::Data().frameDelta);
    if (!pulse.valid)
        return false;
    const std::uint32_t key = Resource::Textures::KeyOfSlot(pulse.slot);
    const Resource::Textures::Texture* record = key ? Resource::Textures::Resolve(key) : nullptr;
    IDirect3DTexture9* image = record ? TextureCache::Get(*record) : nullptr;
    // The draws below add to what the target already holds, so the scene has to be there first. A
    // failure here returns before any render state has changed.
    if (FAILED(DeviceState::StretchRect(device, t.a, t.frame)))
        return false;
    DeviceState::SetRenderTarget0(device, t.frame);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    DeviceState::SetRenderState(device, D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    // Adds the source times its alpha to the scene: a source of 0.4 at alpha 0.5 over 0.3 gives
    // 0.3 + 0.2 = 0.5.
    DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    DeviceState::SetTexture(device, 0, image);
    FullScreenRect(context, pulse.colourA);
    FullScreenRect(context, pulse.colourB);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    CopyFrameIntoA(device, t);
    return true;
}

// Places the level in the top byte of 0xAARRGGBB with black below: 0x40 gives 0x40000000. The cast
// comes before the shift because a promoted signed int would overflow from 0x80 up.
std::uint32_t AlphaByte(std::uint8_t level) {
    return static_cast<std::uint32_t>(level) << 24;
}

// The main work, run only while the scene is in A.
void RunEffects(PcRenderContext* context, const ScreenTargets& t) {
    IDirect3DDevice9* device = context->device;
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    Effects::State& state = Effects::CurrentState();
    const auto& valid = context->pixelShaders.valid;
    const bool thirdGame = Core::CurrentGame() == 2;
    ScreenStepLog& log = StepLog();

    // Runs ahead of the common state reset below, and is logged only if it reports that it drew.
    if (ApplyHeatShimmer(context, t.a, t.textureB))
        log.Add(ScreenEffectStep::HeatShimmer);

    // Motion mode: the blur of the history (and its copy at the end) or the smoothing.
    bool historyBlend = false;
    // Kept apart from historyBlend: with the motion blur option off nothing is blended, yet B is
    // still refreshed with the current picture.
    bool historyCopy = false;
    bool smoothing = false;
    // A positive parameter 0 turns motion mode off. Otherwise parameter 1 picks one of two
    // exclusive paths: above 0 the history in B, else the smoothing.
    if (ScreenSwitchOn(Effects::MotionSmooth) && valid[4] && video.motionSmoothEnabled &&
        !(Effects::GetParameter(Effects::MotionSmooth, 0) > 0.0f)) {
        if (Effects::GetParameter(Effects::MotionSmooth, 1) > 0.0f) {
            historyBlend = video.motionBlurEnabled && t.a && t.b;
            historyCopy = true;
        } else {
            smoothing = true;
        }
    }
    // Exactly 0.5 counts as neutral and skips the whole draw and copy.
    const bool brightness = ScreenSwitchOn(Effects::Brightness) && valid[27] &&
                            video.brightnessEffectEnabled &&
                            Effects::GetParameter(Effects::Brightness, 0) != 0.5f;
    // The finite test is needed as well as the zero test, because NaN compares unequal to zero and
    // would otherwise reach the blur.
    const bool speedKill = thirdGame && video.speedKillBlurEnabled && state.speedKillSwitch != 0 &&
                           std::isfinite(state.speedKillStrength) && state.speedKillStrength != 0.0f &&
                           context->radialBlur;
    const bool pinch = PinchActive(context);
    // Program 26 is required just when parameter 0 is non-zero; programs 15, 1 and 2 are required
    // either way.
    const bool diffusion = ScreenSwitchOn(Effects::ColourDiffusion) &&
                           (Effects::GetParameter(Effects::ColourDiffusion, 0) == 0.0f || valid[26]) &&
                           valid[15] && valid[1] && valid[2] && video.colorDiffusionEnabled;
    const bool burn = ScreenSwitchOn(Effects::ColourBurn) && valid[24] && video.colorBurnEnabled;
    const bool highlight =
        ScreenSwitchOn(Effects::ColourHighlight) && valid[25] && video.colorHighlightEnabled;
    const bool monochrome = ScreenSwitchOn(Effects::Monochrome) && valid[23] && video.monochromaticEnabled;
    const bool overlay = ScreenSwitchOn(Effects::Overlay) && valid[20] && video.overlayEnabled;
    // Shares the overlay option, but tests no program because ApplyPulsingOverlay selects none.
    const bool pulsing = thirdGame && video.overlayEnabled && state.pulsingHighlight.active != 0;
    const bool motionBlur =
        ScreenSwitchOn(Effects::MotionBlur) && valid[5] && video.motionBlurEnabled && t.a && t.b;
    const bool smartBlur = ScreenSwitchOn(Effects::SmartBlur) && valid[1] && valid[4] && valid[2] &&
                           video.smartBlurEnabled && context->smartBlur;
    // One reset before the first step that draws, skipped when nothing will. A history copy alone
    // does not count, since StretchRect depends on no drawing state.
    if (brightness || speedKill || pinch || diffusion || burn || highlight || monochrome || overlay ||
        pulsing || historyBlend || smoothing || motionBlur || smartBlur)
        ResetPostFxState(context);

    if (brightness) {
        log.Add(ScreenEffectStep::Brightness);
        ApplyBrightness(context, t);
    }
    if (speedKill) {
        log.Add(ScreenEffectStep::SpeedKillBlur);
        context->radialBlur->Apply(state.speedKillStrength, t.textureA, t.a);
        // The later steps rely on the common post-effect state, so material, state and stages are
        // set up again after the radial blur.
        ResetVertexKeyMaterial(context);
        ResetPostFxState(context);
        DefaultStagesWithPrograms(context);
    }
    // Logged after the call because it can decline; the unconditional steps log before they draw.
    if (pinch && ApplyPinch(context, t.textureA, t.a, t.frame))
        log.Add(ScreenEffectStep::Pinch);
    if (diffusion && ApplyColorDiffusion(context, t.textureA, t.a))
        log.Add(ScreenEffectStep::ColourDiffusion);
    if (burn) {
        log.Add(ScreenEffectStep::ColourBurn);
        float c0[4] = {};
        // Profile 24 computes T0 × c0 + T0 - c0. A burn of 255 gives c0 = 0 and no change; 127.5
        // gives c0 = 1, so 0.75 becomes 0.5 and 0.5 becomes 0. Zero is caught to avoid the
        // division and leaves the channel unchanged, as does the zero alpha of c0.
        for (int i = 0; i < 3; ++i)
            c0[i] = state.burn[i] != 0.0f ? 255.0f / state.burn[i] - 1.0f : 0.0f;
        ApplyColorFilter(context, t, 24, c0, nullptr);
    }
    if (highlight) {
        log.Add(ScreenEffectStep::ColourHighlight);
        const Effects::HighlightBlock& h = state.highlight;
        // Profile 25 computes T0 + 2 × (T0 × c0 + c1). For T0 = 0.4, c0 = 0.25 and c1 = 0.1 that
        // is 0.4 + 2 × 0.2 = 0.8.
        const float c0[4] = {h.halfIntensity[0], h.halfIntensity[1], h.halfIntensity[2], h.spare};
        const float c1[4] = {h.scaledColour[0], h.scaledColour[1], h.scaledColour[2], h.spare2};
        ApplyColorFilter(context, t, 25, c0, c1);
    }
    if (monochrome) {
        log.Add(ScreenEffectStep::Monochrome);
        ApplyMonochromatic(context, t);
    }
    if (overlay) {
        log.Add(ScreenEffectStep::Overlay);
        ApplyOverlay(context, t);
    }
    if (pulsing && ApplyPulsingOverlay(context, t))
        log.Add(ScreenEffectStep::PulsingOverlay);
    // One-shot flags, entry 0 for the history blend and entry 1 for motion blur. A set flag
    // suppresses one blend and is then cleared, so a stale picture is not mixed in. It is cleared
    // only where its effect is active, so a flag set while the effect is off waits for it.
    std::uint8_t* skip = context->screenEffectBytes.historyReset;
    if (historyBlend) {
        // historyValid stays unset until a copy into B has succeeded, which keeps undefined
        // contents of B off the screen.
        if (!skip[0] && context->screenEffectBytes.historyValid &&
            SUCCEEDED(DeviceState::SetRenderTarget0(device, t.a))) {
            log.Add(ScreenEffectStep::HistoryBlend);
            SetFullViewport(context, context->width, context->height);
            // White keeps B's colours and the alpha byte is its weight: 64 gives 64 / 255, about a
            // quarter of B over three quarters of A. As the result is copied to B later, older
            // frames fade by that factor again with each blend.
            CopyTextureToTarget(context, t.textureB, AlphaByte(state.smoothAmountByte) | 0x00FFFFFFu, true);
        }
        skip[0] = 0;
    } else if (smoothing && ApplyMotionSmoothing(context, t.a)) {
        log.Add(ScreenEffectStep::MotionSmoothing);
    }
    if (motionBlur) {
        if (!skip[1]) {
            log.Add(ScreenEffectStep::MotionBlur);
            if (IDirect3DPixelShader9* shader = PostFxProgram(context, 5))
                DeviceState::SetPixelShader(device, shader);
            // Blends straight into A while sampling B, so no trip through the frame target is
            // needed.
            DeviceState::SetRenderTarget0(device, t.a);
            SetFullViewport(context, context->width, context->height);
            DeviceState::SetTexture(device, 0, t.textureB);
            for (std::uint32_t stage = 1; stage <= 3; ++stage)
                DeviceState::SetTexture(device, stage, nullptr);
            DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
            DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ScreenWriteRgb);
            // Profile 5 takes its colour from the texture and just alpha from the vertex, so the
            // black in this colour does not darken anything. A level of 128 gives B about half the
            // weight.
            FullScreenRect(context, AlphaByte(state.blurLevelByte));
            DeviceState::SetPixelShader(device, nullptr);
        }
        skip[1] = 0;
        // Set even when the blend was skipped, so that the frame after a reset has a fresh picture
        // to blend.
        historyCopy = true;
    }
    if (smartBlur) {
        log.Add(ScreenEffectStep::SmartBlur);
        const PostFxTargets& targets = context->postFxTargets;
        // Lends the blur the shared intermediate textures and surfaces with their own size; the
        // screen size is passed separately to Run.
        const SmartBlur::WorkingSet work{
            targets.intermediatePair[0],     targets.intermediatePair[1], targets.intermediateSurfaces[0],
            targets.intermediateSurfaces[1], targets.defaultWidth,        targets.defaultHeight};
        context->smartBlur->Run(work, t.textureA, t.a, context->width, context->height);
    }
    // Comes last so that B receives the picture with every effect of this frame in it. If the copy
    // fails, historyValid keeps its earlier value.
    if (historyCopy && t.a && t.b && SUCCEEDED(DeviceState::StretchRect(device, t.a, t.b))) {
        log.Add(ScreenEffectStep::HistoryCopy);
        context->screenEffectBytes.historyValid = 1;
    }
}

} // namespace

// Call it after changing target 0, since Direct3D 9 resets the viewport on a target change. Does
// nothing without a context or device.
void SetFullViewport(PcRenderContext* context, std::uint32_t width, std::uint32_t height) {
    if (!context || !context->device)
        return;
    const D3DVIEWPORT9 viewport{0, 0, width, height, 0.0f, 1.0f};
    context->device->SetViewport(&viewport);
}

// Sets the states, stage and sampler it depends on, so it works after any effect, but it restores
// none of them. Target and viewport are the caller's choice. Returns false without a device or
// when the draw fails.
bool CopyTextureToTarget(PcRenderContext* context, IDirect3DTexture9* texture, std::uint32_t colour,
                         bool blend) {
    if (!context || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    DeviceState::SetVertexShader(device, nullptr);
    DeviceState::SetPixelShader(device, nullptr);
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> states[] = {
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_COLORWRITEENABLE, ScreenWriteRgb}};
    for (const auto& [state, value] : states)
        DeviceState::SetRenderState(device, state, value);
    DeviceState::SetTexture(device, 0, texture);
    for (std::uint32_t stage = 1; stage <= 3; ++stage)
        DeviceState::SetTexture(device, stage, nullptr);
    // Colour is texture times vertex colour, so white copies it unchanged. Alpha comes from the
    // vertex alone, so whatever the scene left in the texture's alpha cannot alter the blend
    // weight.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
    // A texture matrix left on by world drawing would otherwise move the coordinates.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Ends the stage cascade here, so settings left on later stages have no effect.
    DeviceState::SetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    DeviceState::SetFVF(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    struct CopyVertex {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    // The fields must follow the order the FVF dictates, without padding: 16 bytes of position, 4
    // of colour and 8 of coordinates.
    static_assert(sizeof(CopyVertex) == 28);
    // Direct3D 9 puts pixel centres on whole numbers and texel centres on halves. Shifting the
    // quad by half a pixel lines them up: at width 1280 it spans -0.5 to 1279.5, and pixel 0
    // samples u = 0.5 / 1280, the middle of texel 0.
    const float w = static_cast<float>(context->width) - 0.5f;
    const float h = static_cast<float>(context->height) - 0.5f;
    const CopyVertex strip[4] = {{-0.5f, -0.5f, 0, 1, colour, 0, 0},
                                 {w, -0.5f, 0, 1, colour, 1, 0},
                                 {-0.5f, h, 0, 1, colour, 0, 1},
                                 {w, h, 0, 1, colour, 1, 1}};
    const bool drawn =
        SUCCEEDED(DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLESTRIP, 2, strip, sizeof(CopyVertex)));
    // Unbound so that the texture can become a render target again.
    DeviceState::SetTexture(device, 0, nullptr);
    return drawn;
}

void DrawScreenEffectsPass(PcRenderContext* context) {
    // Cleared before the early returns, so a pass that does nothing reports no steps and not those
    // of the previous one.
    StepLog() = {};
    if (!context)
        return;
    PostFxTargets& targets = context->postFxTargets;
    IDirect3DDevice9* device = context->device;
    // Without an active capture the scene did not go through A, so effects and closing copy are
    // skipped; the state refresh further down still runs.
    if (device && targets.captureActive) {
        ScreenTargets t;
        t.textureA = context->auxiliaryTargets.textures[0];
        t.textureB = context->auxiliaryTargets.textures[1];
        t.frame = targets.savedBackBuffer;
        if (t.textureA && FAILED(t.textureA->GetSurfaceLevel(0, &t.a)))
            t.a = nullptr;
        if (t.textureB && FAILED(t.textureB->GetSurfaceLevel(0, &t.b)))
            t.b = nullptr;
        // The effects need the frame target as their working surface.
        if (t.frame)
            RunEffects(context, t);

        // Closing: A onto the frame target, the frame's targets and the usual state back.
        DeviceState::SetTexture(device, 0, nullptr);
        // The depth buffer is detached before the target changes, as Direct3D 9 wants the two to
        // agree in size and multisampling; the matching saved one follows.
        DeviceState::SetDepthStencilSurface(device, nullptr);
        DeviceState::SetRenderTarget0(device, targets.savedBackBuffer);
        DeviceState::SetDepthStencilSurface(device, targets.savedDepthStencil);
        SetFullViewport(context, context->width, context->height);
        // Without A's surface the copy is skipped and the frame target keeps what it held.
        if (t.a)
            CopyTextureToTarget(context, t.textureA, 0xFFFFFFFFu, false);
        // The copy leaves alpha writes and depth writes off, and what is drawn next needs both.
        DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ScreenWriteAll);
        DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
        DeviceState::SetRenderState(device, D3DRS_ZWRITEENABLE, TRUE);
        ReleaseAndClear(t.a);
        ReleaseAndClear(t.b);
        // The capture's references end here. With captureActive cleared, a second call before a
        // new capture skips this block and cannot use the released surfaces.
        ReleaseAndClear(targets.savedBackBuffer);
        ReleaseAndClear(targets.savedDepthStencil);
        targets.captureActive = false;
    }
    if (device) {
        DefaultStagesWithPrograms(context);
        // The effects changed the device behind the renderer's own records, and DrawPrimitiveUP
        // leaves stream 0 unset. Forgetting the streams and marking all groups dirty makes later
        // draws send their state again.
        context->renderMode.binding.sentStream0 = nullptr;
        context->renderMode.binding.sentStream1 = nullptr;
        context->renderMode.dirtyGroups = 0xFFFFFFFFu;
        context->renderMode.lastDrawFlags = 0xFFFFFFFFu;
    }
    // The third game projects its object shadows once every screen effect is drawn, under the world's
    // camera again (the effects draw with their own transforms).
    if (Core::CurrentGame() == 2 && device && ReapplyCamera(context) && !ProjectObjectShadows(context))
        Log::Error("render: object shadow projection failed");
}

// Read no more than count entries: the unused ones are zero, which is also the value of
// HeatShimmer.
const std::uint8_t* LastScreenEffectSteps(std::uint32_t& count) {
    count = StepLog().count;
    return StepLog().steps.data();
}

} // namespace Engine::Render::DX9
