/*
 * Fills a PipelineState with the values a device starts from, tells which stage-state and
 * transform numbers are accepted, and stores the transforms. SetDefaultStates begins from an empty
 * state and then writes the defaults that are not zero. TransformSet splits its matrices between a
 * fixed array for low state numbers and a vector for world matrices that grows on demand, and
 * reads of anything not stored give a shared identity matrix.
 */
#include "render/dx9/d3d9/PipelineState.h"

#include "render/dx9/d3d9/Buffers.h"
#include "render/dx9/d3d9/Shaders.h"
#include "render/dx9/d3d9/Texture.h"

#include <bit>
#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Float-valued render states travel as the raw bits of the float in a DWORD: 1.0f is stored as
// 0x3F800000, not as 1.
DWORD FloatBits(float value) {
    return std::bit_cast<DWORD>(value);
}

} // namespace

// The gaps are refused: 0, 12 to 21, 25 and 29 to 31. Accepted numbers stay below StageTypeCount,
// so they can index a stage's array directly.
bool KnownStageState(DWORD type) {
    return (type >= 1 && type <= 11) || type == 22 || type == 23 || type == 24 || type == 26 || type == 27 ||
           type == 28 || type == 32;
}

// Narrower than what TransformSet stores: 4 to 15 are refused here although the low array has room
// for them. It also supplies the upper bound on world matrices, which TransformSet::Set does not
// check.
bool KnownTransform(DWORD state) {
    return state == D3DTS_VIEW || state == D3DTS_PROJECTION ||
           (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) ||
           (state >= D3DTS_WORLD && state < TransformCount);
}

void SetDefaultStates(PipelineState& state, bool autoDepth, const D3DVIEWPORT9& viewport) {
    // Drops the references to bound objects and zeroes the render states, so those not listed
    // below start at 0. It also clears state.viewport, so the viewport argument must not refer to
    // that member.
    state = PipelineState{};
    auto& rs = state.renderStates;
    rs[D3DRS_ZENABLE] = autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
    rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONDEGREE] = D3DDEGREE_CUBIC;
    rs[D3DRS_NORMALDEGREE] = D3DDEGREE_LINEAR;
    rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
    rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
    rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_COLORWRITEENABLE1] = 0xF;
    rs[D3DRS_COLORWRITEENABLE2] = 0xF;
    rs[D3DRS_COLORWRITEENABLE3] = 0xF;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

    // Only stage 0 is active: its colour is texture times current and its alpha is the texture's.
    // Each stage reads the texture coordinate set of its own number.
    for (DWORD stage = 0; stage < StageCount; ++stage) {
        auto& ts = state.stageStates[stage];
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // Covers every slot, including the displacement-map and vertex-texture samplers.
    for (auto& sampler : state.samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
        sampler[D3DSAMP_DMAPOFFSET] = 256;
    }
    state.transforms.Reset();
    state.viewport = viewport;
    // Right and bottom are one past the last pixel: X = 10 with Width = 100 gives left 10 and
    // right 110.
    state.scissor =
        RECT{static_cast<LONG>(viewport.X), static_cast<LONG>(viewport.Y),
             static_cast<LONG>(viewport.X + viewport.Width), static_cast<LONG>(viewport.Y + viewport.Height)};
}

namespace {

constexpr D3DMATRIX IdentityMatrix() {
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    return identity;
}

// Has static lifetime, so Get can return a reference to it for transforms that were never set.
constexpr D3DMATRIX Identity = IdentityMatrix();

} // namespace

std::array<D3DMATRIX, TransformSet::LowCount> TransformSet::IdentityMatrices() {
    std::array<D3DMATRIX, LowCount> matrices;
    matrices.fill(Identity);
    return matrices;
}

// The reference may point into world_, so it must not be kept across a Set of a world matrix or a
// Reset.
const D3DMATRIX& TransformSet::Get(DWORD state) const {
    if (state < LowCount)
        return low_[state];
    // Wraps to a huge number for states 24 to 255; the comparison with WorldBase in the next
    // statement sends those to the identity.
    const DWORD world = state - WorldBase;
    return state >= WorldBase && world < world_.size() ? world_[world] : Identity;
}

// States 24 to 255 are ignored. For a world state the matrix must not be a reference obtained from
// Get on the same set, because growing the vector can move its elements before the copy.
void TransformSet::Set(DWORD state, const D3DMATRIX& matrix) {
    if (state < LowCount) {
        low_[state] = matrix;
        return;
    }
    if (state < WorldBase)
        return;
    const DWORD world = state - WorldBase;
    // Fills any skipped matrices with the identity: setting state 258 first makes three entries,
    // with 256 and 257 as identities.
    if (world >= world_.size())
        world_.resize(world + 1, Identity);
    world_[world] = matrix;
}

void TransformSet::Reset() {
    low_.fill(Identity);
    // An empty vector is enough, since Get answers with the identity for world matrices beyond its
    // end.
    world_.clear();
}

} // namespace Engine::Render::DX9::D3D9
