/*
 * Spreads the scene's light by shrinking it through a chain of square textures and adding the four
 * smallest back onto the given surface. ApplyColorDiffusion runs the chain and calls BlurStep
 * twice per level when the diffusion flag is set, with the second chain as the intermediate store.
 * Each step sets its target, textures and shader anew, because the steps overwrite one another's
 * device state. The scene texture is only read.
 */
#include "render/dx9/screen/DiffusionChain.h"

#include "core/AppState.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxState.h"
#include "render/dx9/world/DefaultTextureStages.h"

#include <cmath>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;
namespace Effects = FX::ScreenEffects;

// As an ARGB colour this is opaque mid grey, 128 of 255 in each colour channel.
constexpr std::uint32_t DiffusionGrey = 0xFF808080u;

void DiffusionStagesWithPrograms(PcRenderContext* context) {
    if (context->pixelShaders.created[0])
        SetDefaultTextureStages(context->device);
}

} // namespace

// One blur direction: draws the source into the destination with three offset taps of equal
// weight. The two must be different textures, since one is read while the other is written. False
// means that an argument was missing, the target or textures could not be set, or the draw failed.
bool BlurStep(PcRenderContext* context, IDirect3DTexture9* destination, std::uint32_t width,
              std::uint32_t height, IDirect3DTexture9* source, std::uint32_t sw, std::uint32_t sh,
              const BlurTaps& taps, float strength) {
    if (!context || !context->device || !destination || !source || sw == 0 || sh == 0)
        return false;
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(destination->GetSurfaceLevel(0, &target)) || !target)
        return false;
    bool set = SUCCEEDED(DeviceState::SetRenderTarget0(device, target)) &&
               SUCCEEDED(DeviceState::SetDepthStencilSurface(device, nullptr));
    // GetSurfaceLevel added a reference; the device holds its own on the bound target, so this one
    // can go at once.
    ReleaseAndClear(target);
    for (std::uint32_t stage = 0; stage < 4 && set; ++stage)
        set = SUCCEEDED(DeviceState::SetTexture(device, stage, source));
    if (!set)
        return false;
    if (context->pixelShaders.created[2] && context->pixelShaders.shaders[2])
        DeviceState::SetPixelShader(device, context->pixelShaders.shaders[2]);
    // With blending off the result replaces the destination, and the ONE factors matter only once
    // blending is enabled again after the draw.
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    float offsets[4][2] = {};
    float weights[4][4] = {};
    // Taps are given in source texels and become texture coordinates: 2 texels on a source 128
    // wide are 0.015625. The absolute value keeps the weight from going negative when a negative
    // strength outweighs the base weight.
    for (int j = 0; j < 3; ++j) {
        offsets[j][0] = taps[j][0] / static_cast<float>(sw);
        offsets[j][1] = taps[j][1] / static_cast<float>(sh);
        const float weight = std::fabs(strength + BlurTapWeight);
        for (float& channel : weights[j])
            channel = weight;
    }
    // Only three taps are filled, so the fourth stage is emptied; its weights stay zero but are
    // still uploaded with the other rows.
    DeviceState::SetTexture(device, 3, nullptr);
    DeviceState::SetPixelShaderConstantF(device, 0, &weights[0][0], 4);
    const bool drawn =
        DrawPostFxRectTaps(context, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0,
                           FullTextureRect, offsets);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    DiffusionStagesWithPrograms(context);
    return drawn;
}

// True says that the passes were issued, not that every draw succeeded.
bool ApplyColorDiffusion(PcRenderContext* context, IDirect3DTexture9* sceneA, IDirect3DSurface9* a) {
    if (!context || !context->device || !sceneA || !a)
        return false;
    SquareChain& chain = context->postFxTargets.squareChain1;
    SquareChain& blur = context->postFxTargets.squareChain2;
    // Every level is checked before any device state changes. The blur chain needs only its
    // textures here, as BlurStep fetches the surface itself.
    for (std::uint32_t level = 0; level < SquareChain::Levels; ++level)
        if (!chain.textures[level] || !chain.surfaces[level] || !blur.textures[level])
            return false;
    IDirect3DDevice9* device = context->device;
    const Effects::State& state = Effects::CurrentState();
    const Effects::DiffusionUnit& diffusion = state.diffusion;
    // Program 26 needs game 2, the switch and the shader itself; in any other case program 15 is
    // chosen.
    const bool highQuality =
        Core::CurrentGame() == 2 && diffusion.switchOn != 0 && context->pixelShaders.shaders[26] != nullptr;
    IDirect3DPixelShader9* program = context->pixelShaders.shaders[highQuality ? 26 : 15];

    // Down the chain: the scene into 256, each level into the next at half the size.
    IDirect3DTexture9* previous = sceneA;
    for (std::uint32_t level = 0; level < SquareChain::Levels; ++level) {
        const float size = static_cast<float>(SquareChain::SizeOf(level));
        // The target moves on first, so the level about to be read is no longer the one being
        // written.
        DeviceState::SetRenderTarget0(device, chain.surfaces[level]);
        DeviceState::SetDepthStencilSurface(device, nullptr);
        DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
        DeviceState::SetTexture(device, 0, previous);
        // Bound again for each level because BlurStep puts its own shader in place.
        if (program)
            DeviceState::SetPixelShader(device, program);
        DrawPostFxRect(context, {0.0f, 0.0f, size, size}, DiffusionGrey, FullTextureRect);
        // The first level stays unblurred. The horizontal pass goes into the second chain and the
        // vertical pass back, so the result ends in the first chain and the next level shrinks the
        // blurred picture.
        if (level > 0 && diffusion.flag) {
            const std::uint32_t side = SquareChain::SizeOf(level);
            BlurStep(context, blur.textures[level], side, side, chain.textures[level], side, side,
                     HorizontalBlurTaps, diffusion.strength);
            BlurStep(context, chain.textures[level], side, side, blur.textures[level], side, side,
                     VerticalBlurTaps, diffusion.strength);
        }
        previous = chain.textures[level];
    }

    // The four smallest levels added onto the scene.
    DeviceState::SetRenderTarget0(device, a);
    // Maps a step of 0 to 255 onto 0 to 1; 51 gives 0.2.
    const float intensity = static_cast<float>(diffusion.secondStep) / 255.0f;
    const float c0[4] = {intensity, intensity, intensity, intensity};
    DeviceState::SetPixelShaderConstantF(device, 0, c0, 1);
    if (context->pixelShaders.shaders[1])
        DeviceState::SetPixelShader(device, context->pixelShaders.shaders[1]);
    // ONE and ONE add the drawn colour to what the surface already holds.
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Stage 0 gets the smallest level and stage 3 the fourth smallest, so the chain needs at least
    // four levels.
    for (std::uint32_t stage = 0; stage < 4; ++stage)
        DeviceState::SetTexture(device, stage, chain.textures[SquareChain::Levels - 1 - stage]);
    DrawPostFxRect(context,
                   {0.0f, 0.0f, static_cast<float>(context->width), static_cast<float>(context->height)},
                   DiffusionGrey, FullTextureRect);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    DeviceState::SetPixelShader(device, nullptr);
    DiffusionStagesWithPrograms(context);
    return true;
}

} // namespace Engine::Render::DX9
