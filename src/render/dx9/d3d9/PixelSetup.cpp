/*
 * Translates the device's pipeline state into a PixelSetup for the rasteriser, or gives the reason
 * why a draw cannot be done. DescribePixels clears the result and has DescribeOutput fill in
 * target, depth, blending and clip rectangle. The stages then follow either the bound pixel
 * shader's decoded program or the fixed-function cascade, which DescribeStage checks stage by
 * stage. A null return means the setup is complete; any other return is a message and leaves the
 * setup partly filled. The setup points into the state, surfaces and textures it was made from, so
 * these must outlive it.
 */
#include "render/dx9/d3d9/PixelSetup.h"

#include "render/dx9/d3d9/Formats.h"
#include "render/dx9/d3d9/PixelProgram.h"
#include "render/dx9/d3d9/Shaders.h"
#include "render/dx9/d3d9/Surface.h"
#include "render/dx9/d3d9/Texture.h"
#include "render/dx9/d3d9/TextureSampler.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Render::DX9::D3D9 {
namespace {

// D3DTOP_DISABLE is not in this list, so callers that accept it have to test for it separately.
bool DrawnOp(DWORD op) {
    return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE ||
           op == D3DTOP_MODULATE2X;
}

// The only modifier accepted is alpha replication; a complemented argument has a further bit set
// and is refused.
bool DrawnArg(DWORD arg) {
    if (arg & ~(D3DTA_SELECTMASK | D3DTA_ALPHAREPLICATE))
        return false;
    const DWORD source = arg & D3DTA_SELECTMASK;
    return source == D3DTA_DIFFUSE || source == D3DTA_CURRENT || source == D3DTA_TEXTURE ||
           source == D3DTA_TFACTOR || source == D3DTA_SPECULAR;
}

// The arguments an operation reads: 1 for SELECTARG1, 2 for SELECTARG2 alone, both otherwise.
bool Reads(DWORD op, int argument) {
    if (op == D3DTOP_SELECTARG1)
        return argument == 0;
    if (op == D3DTOP_SELECTARG2)
        return argument == 1;
    return true;
}

// The comparison constants are consecutive from NEVER (1) to ALWAYS (8), so a range test covers
// them and refuses 0.
bool DrawnComparison(DWORD func) {
    return func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS;
}

// The range runs from ZERO (1) to INVDESTCOLOR (10), which leaves out SRCALPHASAT and the constant
// blend factors above it.
bool DrawnBlend(DWORD factor) {
    return factor >= D3DBLEND_ZERO && factor <= D3DBLEND_INVDESTCOLOR;
}

// The low byte of the flags holds the coordinate count and the projected flag lies above it. The
// divisor is the last counted component: a count of 3 gives component 2. A count outside 2 to 4
// falls back to component 3.
void DescribeProjection(const std::array<DWORD, StageTypeCount>& ts, StageSetup& stage) {
    const DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
    stage.projected = (flags & D3DTTFF_PROJECTED) != 0;
    const DWORD count = flags & 0xFF;
    stage.projectComponent = count >= 2 && count <= 4 ? static_cast<int>(count) - 1 : 3;
}

// The stage's arguments, checked; the stage then knows whether it samples its texture.
const char* DescribeStage(const std::array<DWORD, StageTypeCount>& ts, StageSetup& stage,
                          bool& readsSpecular) {
    stage.colourOp = ts[D3DTSS_COLOROP];
    stage.alphaOp = ts[D3DTSS_ALPHAOP];
    stage.colourArgs = {ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]};
    stage.alphaArgs = {ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2]};
    // Alpha may be disabled while colour still runs. A disabled colour operation does not get this
    // far, as the caller ends its loop there.
    if (!DrawnOp(stage.colourOp) || !(DrawnOp(stage.alphaOp) || stage.alphaOp == D3DTOP_DISABLE))
        return "a texture stage operation the rasteriser does not do";
    if (ts[D3DTSS_RESULTARG] != D3DTA_CURRENT)
        return "a texture stage writes somewhere other than the current colour";
    stage.samples = false;
    // Checks only the arguments the operation reads, so an unsupported value left in an ignored
    // argument does not refuse the draw. Both flags are only ever switched on here, which lets
    // colour and alpha, and for specular also the stages, add up.
    auto use = [&](DWORD op, const std::array<DWORD, 2>& args) {
        for (int i = 0; i < 2; ++i) {
            if (!Reads(op, i))
                continue;
            const DWORD arg = args[static_cast<std::size_t>(i)];
            if (!DrawnArg(arg))
                return false;
            stage.samples |= (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
            readsSpecular |= (arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR;
        }
        return true;
    };
    if (!use(stage.colourOp, stage.colourArgs) ||
        (stage.alphaOp != D3DTOP_DISABLE && !use(stage.alphaOp, stage.alphaArgs)))
        return "a texture stage argument the rasteriser does not read";
    const DWORD index = ts[D3DTSS_TEXCOORDINDEX];
    // Generated coordinates are requested by flags in the upper bits of the index, which push it
    // past 7. A stage that samples nothing may carry any index.
    if (stage.samples && index >= 8)
        return "generated texture coordinates";
    stage.coordinateSet = stage.samples ? static_cast<int>(index) : -1;
    DescribeProjection(ts, stage);
    return nullptr;
}

// Fills the part of the setup that does not depend on shader or stages, stopping at the first
// state it cannot honour. It relies on out being freshly reset, because the fog, depth and blend
// fields are written only when those features are on.
const char* DescribeOutput(const PipelineState& state, IDirect3DSurface9& target, IDirect3DSurface9* depth,
                           PixelSetup& out) {
    const auto& rs = state.renderStates;
    const D3DFORMAT format = target.Desc().Format;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
        return "the render target's format is not drawn";
    out.target = &target.Memory();
    out.targetAlpha = format == D3DFMT_A8R8G8B8;
    if (rs[D3DRS_FILLMODE] != D3DFILL_SOLID)
        return "wireframe or point fill";
    if (rs[D3DRS_STENCILENABLE] || rs[D3DRS_SRGBWRITEENABLE])
        return "stencil test or sRGB writes";
    if (rs[D3DRS_FOGENABLE]) {
        if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE)
            return "table fog";
        out.fog = true;
        out.fogColour = rs[D3DRS_FOGCOLOR];
    }
    // These two states carry the bits of a float in a DWORD, so 0x3F800000 means 1.0 and an
    // ordinary conversion would be wrong. Infinity and NaN are replaced by 0 to keep them out of
    // the depth arithmetic.
    out.depthBias = std::bit_cast<float>(rs[D3DRS_DEPTHBIAS]);
    out.slopeScaleDepthBias = std::bit_cast<float>(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (!std::isfinite(out.depthBias))
        out.depthBias = 0.0f;
    if (!std::isfinite(out.slopeScaleDepthBias))
        out.slopeScaleDepthBias = 0.0f;
    out.cull = rs[D3DRS_CULLMODE];
    out.flatShading = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    out.specularAdd = rs[D3DRS_SPECULARENABLE] != 0;
    out.textureFactor = rs[D3DRS_TEXTUREFACTOR];

    out.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    out.alphaFunc = rs[D3DRS_ALPHAFUNC];
    out.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    if (out.alphaTest && !DrawnComparison(out.alphaFunc))
        return "an unknown alpha comparison";

    if (rs[D3DRS_ZENABLE] == D3DZB_USEW)
        return "a w-buffer";
    // With depth testing on but no depth surface bound, the draw goes ahead without a depth test.
    if (rs[D3DRS_ZENABLE] == D3DZB_TRUE && depth) {
        out.depthFormat = depth->Desc().Format;
        if (out.depthFormat != D3DFMT_D24S8 && out.depthFormat != D3DFMT_D24X8 &&
            out.depthFormat != D3DFMT_D16)
            return "the depth format is not tested";
        out.depthFunc = rs[D3DRS_ZFUNC];
        if (!DrawnComparison(out.depthFunc))
            return "an unknown depth comparison";
        out.depth = &depth->Memory();
        out.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    }

    out.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    if (out.blend) {
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        out.colourSource = rs[D3DRS_SRCBLEND];
        out.colourDestination = rs[D3DRS_DESTBLEND];
        // Without separate alpha blending the alpha channel follows the colour factors, and the
        // separate alpha states are not even checked.
        out.alphaSource = separate ? rs[D3DRS_SRCBLENDALPHA] : out.colourSource;
        out.alphaDestination = separate ? rs[D3DRS_DESTBLENDALPHA] : out.colourDestination;
        if (rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD || (separate && rs[D3DRS_BLENDOPALPHA] != D3DBLENDOP_ADD))
            return "a blend operation other than D3DBLENDOP_ADD";
        if (!DrawnBlend(out.colourSource) || !DrawnBlend(out.colourDestination) ||
            !DrawnBlend(out.alphaSource) || !DrawnBlend(out.alphaDestination))
            return "a blend factor the rasteriser does not have";
    }
    const DWORD write = rs[D3DRS_COLORWRITEENABLE];
    // Expands the four enable bits to whole bytes of an A8R8G8B8 pixel: red and alpha alone give
    // 0xFFFF0000.
    out.writeMask = (write & D3DCOLORWRITEENABLE_RED ? 0x00FF0000u : 0u) |
                    (write & D3DCOLORWRITEENABLE_GREEN ? 0x0000FF00u : 0u) |
                    (write & D3DCOLORWRITEENABLE_BLUE ? 0x000000FFu : 0u) |
                    (write & D3DCOLORWRITEENABLE_ALPHA ? 0xFF000000u : 0u);

    const D3DSURFACE_DESC& desc = target.Desc();
    const D3DVIEWPORT9& v = state.viewport;
    out.left = static_cast<int>(std::min<DWORD>(v.X, desc.Width));
    out.top = static_cast<int>(std::min<DWORD>(v.Y, desc.Height));
    // The sum is made in 64 bits because X + Width could wrap in 32: 100 + 0xFFFFFFFF would come
    // out as 99 instead of being limited to the target's width.
    out.right = static_cast<int>(std::min<std::uint64_t>(std::uint64_t{v.X} + v.Width, desc.Width));
    out.bottom = static_cast<int>(std::min<std::uint64_t>(std::uint64_t{v.Y} + v.Height, desc.Height));
    // The scissor can only shrink the rectangle. If it lies outside, the edges cross: a viewport
    // of 0..640 with a scissor of 700..800 gives left 700 and right 640, which stands for no
    // pixels.
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        const RECT& s = state.scissor;
        out.left = std::max<int>(out.left, s.left);
        out.top = std::max<int>(out.top, s.top);
        out.right = std::min<int>(out.right, s.right);
        out.bottom = std::min<int>(out.bottom, s.bottom);
    }
    return nullptr;
}

} // namespace

const char* DescribePixels(const PipelineState& state, IDirect3DSurface9& target, IDirect3DSurface9* depth,
                           PixelSetup& out) {
    out = PixelSetup{};
    if (const char* problem = DescribeOutput(state, target, depth, out))
        return problem;
    if (state.pixelShader) {
        const IDirect3DPixelShader9& shader = *state.pixelShader.Get();
        // A shader without a decoded program passes on its own reason.
        if (!shader.Machine())
            return shader.MachineProblem();
        out.program = shader.Machine();
        out.readsSpecular = out.program->readsSpecular;
        out.stageCount = RasterStages;
        for (std::size_t s = 0; s < static_cast<std::size_t>(RasterStages); ++s) {
            StageSetup& stage = out.stages[s];
            // A program's coordinate set s always belongs to stage s, so the stage's texture
            // coordinate index is not consulted.
            stage.coordinateSet = out.program->coordinateSets >> s & 1 ? static_cast<int>(s) : -1;
            DescribeProjection(state.stageStates[s], stage);
            // The coordinate set is assigned before this test, because texcoord and texkill need
            // coordinates at stages that have no texture.
            if (!(out.program->sampledStages >> s & 1) || !state.textures[s])
                continue;
            const IDirect3DBaseTexture9& texture = *state.textures[s].Get();
            stage.samples = true;
            stage.texture = &texture;
            stage.samplerStates = &state.samplerStates[s];
            // Depth textures are compared and not filtered as colour, so they skip the sampling
            // check. The level count is tested because the comparison reads level 0.
            if (texture.GetType() == D3DRTYPE_TEXTURE && IsDepth(texture.Format()) && texture.GetLevelCount() > 0) {
                stage.depthTexture = true;
                continue;
            }
            if (const char* problem = SamplingProblem(texture, state.samplerStates[s]))
                return problem;
        }
        return nullptr;
    }
    for (DWORD s = 0; s < StageCount; ++s) {
        const auto& ts = state.stageStates[s];
        // The first disabled stage ends the cascade, whatever the later ones hold. The test comes
        // before the stage limit so that a disabled stage just past the limit is no problem.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        if (s >= RasterStages)
            return "more than four texture stages";
        StageSetup& stage = out.stages[s];
        if (const char* problem = DescribeStage(ts, stage, out.readsSpecular))
            return problem;
        // A stage that reads its texture with none bound is still accepted; samples stays true and
        // the texture is not set.
        if (stage.samples && state.textures[s]) {
            const IDirect3DBaseTexture9& texture = *state.textures[s].Get();
            if (const char* problem = SamplingProblem(texture, state.samplerStates[s]))
                return problem;
            stage.texture = &texture;
            stage.samplerStates = &state.samplerStates[s];
        }
        out.stageCount = static_cast<int>(s) + 1;
    }
    // Adding specular at the end needs the interpolated colour even if no stage reads it as an
    // argument.
    out.readsSpecular |= out.specularAdd;
    return nullptr;
}

} // namespace Engine::Render::DX9::D3D9
