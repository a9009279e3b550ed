// PcRenderContext::ApplyTextureStages: the render-mode record's dirty groups and changed draw flags
// turned into device state through the state layer, just before a world draw.
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/BlendModes.h"

#include <bit>

namespace vur::render {
namespace {

using namespace Engine::Render::DX9;

// An override wins over any selector. The shadow selectors are negative as signed numbers, so they
// are matched by exact value after the test for ordinary selectors; what remains yields null.
IDirect3DBaseTexture9* StageTexture(const PcRenderContext& context, const RenderModeState& mode) {
    if (mode.textureOverride)
        return mode.textureOverride;
    if (mode.textureSelector >= 0)
        return mode.currentTexture;
    if (mode.textureSelector == ShadowMapSelector0)
        return context.shadowMaps.textures[0];
    if (mode.textureSelector == ShadowMapSelector1)
        return context.shadowMaps.textures[1];
    return nullptr;
}

void ApplySampler(IDirect3DDevice9* device, std::uint32_t word) {
    using namespace RenderModeBits;
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU,
                                 word & WrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV,
                                 word & WrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    // Without the Filtered bit the texels are point sampled, yet the mip filter is linear.
    std::uint32_t filter = D3DTEXF_POINT;
    std::uint32_t mip = D3DTEXF_LINEAR;
    if (word & Filtered) {
        // Setting 0 gives point filtering throughout, 1 gives linear with point mips, and 2 gives
        // linear with linear mips. A value above 2 behaves like 1, because the mip test is for
        // equality.
        const std::int32_t filtering = Engine::Config::CurrentSettings().video.filtering;
        filter = filtering >= 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        mip = filtering == 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    }
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, filter);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, filter);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, mip);
}

} // namespace

// Runs in two parts. The vertex binding, stage-0 texture and its operations are handled on every
// call with a device; the remaining state is sent only when applyEnabled is set, mostly by dirty
// group. Clearing dirtyGroups comes last.
void PcRenderContext::ApplyTextureStages(PcRenderContext* context, std::uint32_t drawFlags) {
    using namespace RenderModeBits;
    if (!context || !context->device)
        return;
    IDirect3DDevice9* device = context->device;
    RenderModeState& mode = context->renderMode;
    if (mode.dirtyGroups & DirtyGroup::VertexBinding)
        FlushVertexBinding(context);
    {
        FrameScope scope(false);
        // With no texture, SELECTARG2 passes the vertex colour or texture factor straight through.
        // Otherwise MODULATE2X doubles the product, so a colour of 0.5 leaves the texture's
        // brightness unchanged.
        const bool none = !mode.textureOverride && mode.textureSelector == -1;
        DeviceState::SetTexture(device, 0, StageTexture(*context, mode));
        DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP,
                                          none ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE2X);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP,
                                          none ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE);
    }
    // Leaves before dirtyGroups is cleared, so the pending groups wait for the next call that has
    // applyEnabled set.
    if (mode.applyEnabled == 0)
        return;
    const std::uint32_t dirty = mode.dirtyGroups;
    if (dirty & DirtyGroup::Sampler)
        ApplySampler(device, mode.word);
    // The override is sent on each call, whatever the dirty word says. Code that ends it must mark
    // ColourWrite dirty, or the override's mask stays on the device.
    if (mode.colourWriteOverride)
        DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE,
                                    (mode.colourWriteAlpha ? 8u : 0u) | (mode.colourWriteRgb ? 7u : 0u));
    else if (dirty & DirtyGroup::ColourWrite) {
        // Bits 1, 2 and 4 are red, green and blue, and 8 is alpha. A plain draw gets 7, or 15 if
        // it is alpha capable and alpha writes are allowed; an AlphaOnly draw gets 0, or 8 under
        // the same conditions.
        std::uint32_t mask = mode.word & AlphaOnly ? 0 : 7;
        if ((mode.word & (AlphaCapableA | AlphaCapableB)) && mode.alphaWriteAllowed)
            mask = mode.word & AlphaOnly ? 8 : 15;
        DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, mask);
    }
    if (dirty & DirtyGroup::AlphaTest) {
        // Clears the bit in the record itself, so the test remains off after the override ends
        // until the word is set again. The blend step below also receives the changed word.
        if (mode.colourWriteOverride)
            mode.word &= ~AlphaTest;
        if (mode.word & AlphaTest) {
            DeviceState::SetRenderState(device, D3DRS_ALPHAFUNC,
                                        mode.word & AlphaTestBelow ? D3DCMP_LESS : D3DCMP_GREATER);
            DeviceState::SetRenderState(device, D3DRS_ALPHAREF, mode.alphaReference);
            DeviceState::SetRenderState(device, D3DRS_ALPHATESTENABLE, TRUE);
        } else
            DeviceState::SetRenderState(device, D3DRS_ALPHATESTENABLE, FALSE);
    }
    if (dirty & DirtyGroup::DepthWrite)
        DeviceState::SetRenderState(device, D3DRS_ZWRITEENABLE, mode.word & NoDepthWrite ? FALSE : TRUE);
    if (dirty & DirtyGroup::Blending)
        ApplyBlendMode(device, Engine::Core::CurrentGame(), mode.word);
    // A separate copy, because a change of draw flags can add a group that the record did not
    // mark.
    std::uint32_t groups = dirty;
    if (drawFlags != mode.lastDrawFlags) {
        DeviceState::SetRenderState(device, D3DRS_ZENABLE, drawFlags & DrawFlag::DepthTest ? TRUE : FALSE);
        // Fog depends on the FogAllowed draw flag as well as on the record, so new flags mean it
        // must be decided again.
        groups |= DirtyGroup::Fog;
        // NoCulling takes precedence when both culling flags are set.
        DeviceState::SetRenderState(device, D3DRS_CULLMODE,
                                    drawFlags & DrawFlag::NoCulling      ? D3DCULL_NONE
                                    : drawFlags & DrawFlag::OtherWinding ? D3DCULL_CCW
                                                                         : D3DCULL_CW);
        mode.lastDrawFlags = drawFlags;
    }
    if (groups & DirtyGroup::Fog) {
        DeviceState::SetRenderState(device, D3DRS_FOGCOLOR, mode.fogColour);
        // Fog needs all four: the draw flag, the user's setting, and both fields of the record.
        const bool fog = (drawFlags & DrawFlag::FogAllowed) &&
                         Engine::Config::CurrentSettings().video.fogEnabled && mode.fogAllowed != 0 &&
                         mode.fogOn != 0;
        DeviceState::SetRenderState(device, D3DRS_FOGENABLE, fog ? TRUE : FALSE);
    }
    if (groups & DirtyGroup::TextureFactor) {
        const std::uint32_t source = mode.word & ColourSource;
        // These two sources take colour and alpha from the constant factor. Any other source takes
        // the colour from the vertex, and AlphaFromFactor can still switch alpha alone to the
        // factor.
        if (source == 0x4000 || source == 0x8000) {
            DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
            DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        } else {
            DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG2,
                                              mode.word & AlphaFromFactor ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
        }
        // Swaps red and blue, since the record holds 0xAABBGGRR and Direct3D wants 0xAARRGGBB:
        // 0x80112233 becomes 0x80332211.
        const std::uint32_t c = mode.colour;
        DeviceState::SetRenderState(device, D3DRS_TEXTUREFACTOR,
                                    (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu));
    }
    // SetRenderState takes a DWORD, so the float's bits are passed unchanged: 1.0 goes as
    // 0x3F800000, where a numeric conversion would send 1.
    if (groups & DirtyGroup::DepthBias) {
        DeviceState::SetRenderState(device, D3DRS_SLOPESCALEDEPTHBIAS,
                                    std::bit_cast<std::uint32_t>(mode.slopeScaleDepthBias));
        DeviceState::SetRenderState(device, D3DRS_DEPTHBIAS, std::bit_cast<std::uint32_t>(mode.depthBias));
    }
    // Clears the whole word, so a group changed after this point must be marked again to reach the
    // device.
    mode.dirtyGroups = 0;
}

} // namespace vur::render
