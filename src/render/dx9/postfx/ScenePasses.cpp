/*
 * Runs the full-screen steps around the world's drawing: sending the scene into a texture and
 * back, letterbox bars, and a blurred overlay masked by the target's alpha. BeginPostFxCapture
 * swaps render target 0 for an auxiliary texture and parks the real surfaces in postFxTargets, and
 * EndPostFxCapture must follow to copy the image back and release them. The vision path starts
 * with BeginVisionCapture; later DrawVisionComposite calls BuildDownsampleChain and blends its
 * smallest-numbered leftover, level 2, over the frame. The drawing passes change device state
 * directly, so they finish by marking the renderer's state groups dirty.
 */
#include "render/dx9/postfx/ScenePasses.h"
#include "render/dx9/recorded/ColourDiffusion.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxState.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/StreamReset.h"

#include <cmath>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;
namespace Effects = FX::ScreenEffects;

// The number of switches depends on the running game, so the index is checked first; an effect the
// game does not have counts as off.
bool SwitchOn(std::uint32_t effect) {
    return effect < Effects::SwitchCount(Core::CurrentGame()) &&
           Effects::CurrentState().switches[effect] != 0;
}

float Parameter(std::uint32_t effect, std::uint32_t index) {
    return Effects::GetParameter(effect, index);
}

constexpr std::uint32_t ColourWriteRgb =
    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;
constexpr std::uint32_t ColourWriteAll = ColourWriteRgb | D3DCOLORWRITEENABLE_ALPHA;

// Needed after a pass has changed the device behind the renderer's back; without it the next world
// draw could trust groups that no longer match the device.
void MarkAllStateDirty(PcRenderContext* context) {
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    context->renderMode.lastDrawFlags = 0xFFFFFFFFu;
}

void DefaultStagesWhenMade(PcRenderContext* context) {
    if (context->pixelShaders.created[0])
        SetDefaultTextureStages(context->device);
}

// Render target 0 with its description; false (nothing held) when either fails.
bool CurrentTarget(IDirect3DDevice9* device, IDirect3DSurface9*& surface, D3DSURFACE_DESC& description) {
    surface = nullptr;
    if (FAILED(device->GetRenderTarget(0, &surface)) || !surface)
        return false;
    if (FAILED(surface->GetDesc(&description))) {
        ReleaseAndClear(surface);
        return false;
    }
    // The reference from GetRenderTarget now belongs to the caller: BeginPostFxCapture keeps it
    // until the capture ends, BeginVisionCapture drops it at once.
    return true;
}

} // namespace

bool PostFxCaptureNeeded(const PcRenderContext* context) {
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    const Effects::State& state = Effects::CurrentState();
    const auto& valid = context->pixelShaders.valid;
    const bool thirdGame = Core::CurrentGame() == 2;
    // Worked values for the test below: 255.9 truncates to 255 and counts as set, while 0.7 gives
    // 0 and 256.0 leaves remainder 0, so both count as unset. Infinity and NaN are unset too.
    const float pinchAlpha = Parameter(Effects::Pinch, 9);
    // The low byte of the integer part, for any finite value.
    const bool pinchAlphaSet = std::isfinite(pinchAlpha) && std::fmod(std::trunc(pinchAlpha), 256.0f) != 0.0f;
    // One entry per effect, all worked out before the loop looks at them. Some effects drop out at
    // a setting that needs no capture, such as a brightness of exactly 0.5 or a pinch whose
    // parameter 0 is not above zero. Motion smoothing under a visible letterbox counts only with a
    // positive parameter 0, and colour diffusion needs program 26 only when its parameter 0 is not
    // zero. The last entry rests on the video setting alone, so while that is on the answer is
    // true.
    const bool needs[] = {
        SwitchOn(Effects::MotionBlur) && valid[5] && video.motionBlurEnabled,
        SwitchOn(Effects::Pinch) && valid[4] && video.pinchEnabled && Parameter(Effects::Pinch, 0) > 0.0f &&
            Parameter(Effects::Pinch, 5) != 0.0f && pinchAlphaSet,
        SwitchOn(Effects::MotionSmooth) && valid[4] && video.motionSmoothEnabled &&
            (state.letterboxFraction <= 0.0f || Parameter(Effects::MotionSmooth, 0) > 0.0f),
        SwitchOn(Effects::Brightness) && valid[27] && video.brightnessEffectEnabled &&
            Parameter(Effects::Brightness, 0) != 0.5f,
        SwitchOn(Effects::ColourDiffusion) && (Parameter(Effects::ColourDiffusion, 0) == 0.0f || valid[26]) &&
            valid[15] && valid[1] && valid[2] && video.colorDiffusionEnabled,
        SwitchOn(Effects::ColourBurn) && valid[24] && video.colorBurnEnabled,
        SwitchOn(Effects::ColourHighlight) && valid[25] && video.colorHighlightEnabled,
        SwitchOn(Effects::Monochrome) && valid[23] && video.monochromaticEnabled,
        SwitchOn(Effects::Overlay) && valid[20] && video.overlayEnabled,
        state.pulsingHighlight.active != 0 && thirdGame && video.overlayEnabled,
        SwitchOn(Effects::SmartBlur) && valid[1] && valid[4] && valid[2] && video.smartBlurEnabled,
        thirdGame && video.speedKillBlurEnabled && state.speedKillSwitch != 0 &&
            std::isfinite(state.speedKillStrength) && state.speedKillStrength != 0.0f,
        video.heatShimmeringEnabled,
    };
    for (const bool need : needs)
        if (need)
            return true;
    return false;
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

bool PcRenderContext::BeginPostFxCapture(PcRenderContext* context) {
    if (!context || !context->device || !context->inScene || context->postFxTargets.captureActive)
        return false;
    // Tested before any surface is fetched, so a frame without such effects keeps drawing straight
    // to its own target.
    if (!PostFxCaptureNeeded(context))
        return false;
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC description{};
    if (!CurrentTarget(device, backBuffer, description))
        return false;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    // The chain stops at the first failure, and the switch of target comes last, so a failed
    // attempt leaves render target 0 as it was. Stage 0 is emptied just before, since a texture
    // must not be read and drawn to at once.
    const bool redirected = CreateAuxiliaryPostFxTargets(context, description, true) &&
                            context->auxiliaryTargets.textures[0] &&
                            SUCCEEDED(context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &target)) &&
                            target && SUCCEEDED(device->GetDepthStencilSurface(&depth)) && depth &&
                            SUCCEEDED(DeviceState::SetTexture(device, 0, nullptr)) &&
                            SUCCEEDED(DeviceState::SetRenderTarget0(device, target));
    // The device holds its own reference to a bound target, so the local one can go on success and
    // failure alike.
    ReleaseAndClear(target);
    if (!redirected) {
        ReleaseAndClear(depth);
        ReleaseAndClear(backBuffer);
        return false;
    }
    // The auxiliary texture still holds its earlier contents, so colour and depth both start
    // fresh. The depth surface is the one already bound, which means any depth drawn before this
    // call is lost.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Both references move into postFxTargets and stay there until EndPostFxCapture; captureActive
    // keeps a second Begin from overwriting them.
    context->postFxTargets.savedBackBuffer = backBuffer;
    context->postFxTargets.savedDepthStencil = depth;
    context->postFxTargets.captureActive = true;
    return true;
}

void PcRenderContext::EndPostFxCapture(PcRenderContext* context) {
    if (!context || !context->postFxTargets.captureActive)
        return;
    PostFxTargets& targets = context->postFxTargets;
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* captured = nullptr;
    if (device && context->auxiliaryTargets.textures[0] &&
        SUCCEEDED(context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &captured)) && captured) {
        // The captured texture is taken off stage 0 and the saved target bound again before the
        // copy, so the capture is no longer the render target when it is read.
        DeviceState::SetTexture(device, 0, nullptr);
        DeviceState::SetRenderTarget0(device, targets.savedBackBuffer);
        DeviceState::SetDepthStencilSurface(device, targets.savedDepthStencil);
        DeviceState::StretchRect(device, captured, targets.savedBackBuffer);
    }
    ReleaseAndClear(captured);
    // Released and cleared even when the copy could not be made, so a failed end does not block
    // the next capture.
    ReleaseAndClear(targets.savedBackBuffer);
    ReleaseAndClear(targets.savedDepthStencil);
    targets.captureActive = false;
}

void PcRenderContext::DrawLetterbox(PcRenderContext* context) {
    if (!context || !context->device || !context->inScene || !context->postFxTargets.created ||
        !Engine::Config::CurrentSettings().video.letterboxingEnabled || Engine::Core::CurrentGame() != 0)
        return;
    const float fraction = Engine::FX::ScreenEffects::CurrentState().letterboxFraction;
    const float width = static_cast<float>(context->width);
    const float height = static_cast<float>(context->height);
    // With a fraction of 0.1 and a height of 720 each bar is 72 pixels, the lower one running from
    // 648 to 720. The negated comparison below also turns away NaN.
    const float bar = fraction * height;
    if (!(fraction > 0.0f) || !(bar > 0.0f))
        return;
    IDirect3DDevice9* device = context->device;
    ResetPostFxState(context);
    DefaultStagesWhenMade(context);
    // ResetPostFxState left only red, green and blue writable; the bars are to write alpha as
    // well.
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ColourWriteAll);
    for (std::uint32_t sampler = 0; sampler < 4; ++sampler)
        DeviceState::SetTexture(device, sampler, nullptr);
    DrawPostFxRect(context, {0.0f, 0.0f, width, bar}, 0, FullTextureRect);
    DrawPostFxRect(context, {0.0f, height - bar, width, height}, 0, FullTextureRect);
    MarkAllStateDirty(context);
}

bool PcRenderContext::BeginVisionCapture(PcRenderContext* context) {
    if (!context || !context->device || !context->inScene)
        return false;
    // While the flag stays set, further calls report success without drawing the pass again.
    if (context->worldFrame.visionState[0])
        return true;
    IDirect3DSurface9* surface = nullptr;
    D3DSURFACE_DESC description{};
    if (!CurrentTarget(context->device, surface, description))
        return false;
    // Only the description is wanted here, to size the auxiliary targets; the target itself stays
    // bound.
    ReleaseAndClear(surface);
    if (!CreateAuxiliaryPostFxTargets(context, description, true))
        return false;
    // Level 2 and program 39 are also what DrawVisionComposite requires, so no capture begins that
    // could not be composited for lack of them.
    if (!context->postFxTargets.squareChain1.textures[2] || !context->pixelShaders.created[40] ||
        !context->pixelShaders.created[39])
        return false;
    DrawFullViewportPass(context);
    context->worldFrame.visionState[0] = 1;
    return true;
}

bool PcRenderContext::BuildDownsampleChain(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    // This reference is owned here and released at the end, after the texture has been taken off
    // stage 0.
    IDirect3DTexture9* copy = FrameTarget::CurrentTexture(context->frameTarget);
    if (!copy)
        return false;
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    // With no depth surface bound the second call fails and savedDepth stays null, which later
    // restores the same "none".
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);

    DeviceState::SetTexture(device, 0, copy);
    ResetStreamsAndDeclaration(context);
    DeviceState::SetFVF(device, D3DFVF_XYZRHW | D3DFVF_TEX1);
    DeviceState::SetVertexShader(device, nullptr);
    DefaultStagesWhenMade(context);
    // Passes the texel through unchanged, so the vertex colour plays no part in the copies.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    DeviceState::SetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    DeviceState::SetRenderState(device, D3DRS_ZENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_ALPHATESTENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_FOGENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ColourWriteRgb);

    SquareChain& chain = context->postFxTargets.squareChain1;
    // Each level is drawn from the texture bound by the one before, the first from the frame copy.
    // A level without a surface is skipped and leaves stage 0 alone, so the next one reads the
    // last level that was drawn.
    for (std::uint32_t level = 0; level < 3; ++level) {
        if (!chain.surfaces[level])
            continue;
        const float size = static_cast<float>(SquareChain::SizeOf(level));
        // Setting a target also resets the viewport to its full size, which lets the quad cover
        // the level from 0 to size.
        DeviceState::SetRenderTarget0(device, chain.surfaces[level]);
        DeviceState::SetDepthStencilSurface(device, nullptr);
        DrawPostFxRect(context, {0.0f, 0.0f, size, size}, 0xFFFFFFFFu, FullTextureRect);
        // Bound only after the draw, when this level stops being a target as soon as the next one
        // is set.
        DeviceState::SetTexture(device, 0, chain.textures[level]);
    }

    // The caller's target comes back before any further drawing; DrawVisionComposite relies on
    // this, as it sets no target itself.
    DeviceState::SetRenderTarget0(device, savedTarget);
    DeviceState::SetDepthStencilSurface(device, savedDepth);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    MarkAllStateDirty(context);
    DeviceState::SetTexture(device, 0, nullptr);
    ReleaseAndClear(savedTarget);
    ReleaseAndClear(savedDepth);
    ReleaseAndClear(copy);
    return true;
}

void PcRenderContext::DrawVisionComposite(PcRenderContext* context) {
    if (!context || !context->device || !context->inScene)
        return;
    IDirect3DTexture9* blurred = context->postFxTargets.squareChain1.textures[2];
    const Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    if (!blurred || !context->pixelShaders.created[39] || !context->worldFrame.visionState[1] ||
        !(video.vuzoEnabled || video.predatorEnabled))
        return;
    // Cleared before the work starts, so one request gives at most one attempt, even if the chain
    // cannot be built.
    context->worldFrame.visionState[1] = 0;
    VertexShaderGenerator& generator = context->vertexShaders;
    VertexShaderVariantKey& key = generator.pendingKey;
    // The key is marked dirty only when one of these fields really changes, which avoids a
    // needless new choice of vertex program.
    if (key.chromeTexgen0 || key.chromeTexgen1 || key.lighting) {
        key.chromeTexgen0 = key.chromeTexgen1 = key.lighting = 0;
        generator.keyDirty = true;
    }
    if (!BuildDownsampleChain(context))
        return;
    IDirect3DDevice9* device = context->device;
    ResetStreamsAndDeclaration(context);
    DeviceState::SetFVF(device, D3DFVF_XYZRHW | D3DFVF_TEX1);
    DeviceState::SetVertexShader(device, nullptr);
    // The target's own alpha is the mask: result = blurred x alpha + frame x (1 - alpha). Alpha 0
    // keeps the frame, 1 replaces it, and 0.25 mixes in a quarter. BuildDownsampleChain left alpha
    // writes off, so the quad does not alter the mask it reads.
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
    DeviceState::SetRenderState(device, D3DRS_ZWRITEENABLE, FALSE);
    DeviceState::SetTexture(device, 0, blurred);
    if (context->pixelShaders.shaders[39])
        DeviceState::SetPixelShader(device, context->pixelShaders.shaders[39]);
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    DeviceState::SetPixelShaderConstantF(device, 7, quarter, 1);
    DrawPostFxRect(context,
                   {0.0f, 0.0f, static_cast<float>(context->width), static_cast<float>(context->height)},
                   0xFFFFFFFFu, FullTextureRect);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    // Alpha writes return only after the quad has been drawn.
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, ColourWriteAll);
    MarkAllStateDirty(context);
    DefaultStagesWhenMade(context);
    DeviceState::SetTexture(device, 0, nullptr);
    DeviceState::SetTexture(device, 1, nullptr);
}

void PcRenderContext::RestoreAfterPass(PcRenderContext* context) {
    if (!context)
        return;
    // The generator is invalidated even without a device, since only the texture stages need one.
    context->vertexShaders.SetAllDirty();
    ResetVertexKeyMaterial(context);
    if (context->device)
        DefaultStagesWhenMade(context);
    MarkAllStateDirty(context);
}

} // namespace vur::render
