/*
 * Softens a picture by shrinking it, blurring it at small size and laying the result over the
 * destination. Initialize compiles two pixel programs and must succeed before Run, which draws
 * five passes that bounce between two working textures: two copies down, two blurs, then one
 * blend. DrawPass does a single step, and its Source tells how much of the texture holds valid
 * content, because the smaller passes fill only the upper left part of a working texture.
 */
#include "render/dx9/postfx/SmartBlur.h"

#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxPrograms.h"
#include "render/dx9/postfx/PostFxState.h"

#include <array>
#include <string_view>

namespace Engine::Render::DX9 {
namespace {

// Taps stay half a texel inside the content, so the linear filter never reads past it.
constexpr std::string_view SmartBlurSource = R"(sampler2D image : register(s0);
float4 bounds : register(c0);
float4 offsets01 : register(c1);
float4 offset2AndWeights : register(c2);
float4 tone : register(c3);

float3 tap(float2 uv, float2 offset)
{
    return tex2D(image, clamp(uv + offset, bounds.xy, bounds.zw)).rgb;
}

float4 singleSample(float2 uv : TEXCOORD0) : COLOR
{
    return float4(tap(uv, offsets01.xy) * tone.x, tone.y);
}

float4 kernel(float2 uv : TEXCOORD0) : COLOR
{
    float3 sum = tap(uv, offsets01.xy) * offset2AndWeights.z + tap(uv, offsets01.zw) * offset2AndWeights.w +
                 tap(uv, offset2AndWeights.xy) * offset2AndWeights.w;
    return float4(sum * tone.x, tone.y);
}
)";

// Matches the format set by SetScreenQuadInput: four position floats and one uv pair, with no
// colour. Changing one means changing the other.
struct BlurQuadVertex {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(BlurQuadVertex) == 24);

} // namespace

bool SmartBlur::Initialize(IDirect3DDevice9* target) {
    Release();
    if (!target)
        return false;
    IDirect3DPixelShader9* single =
        CompilePixelProgram(target, SmartBlurSource, "SmartBlur", "singleSample", nullptr);
    // The second program is compiled only if the first succeeded; the members are set once both
    // exist, so the object never holds just one.
    IDirect3DPixelShader9* blur =
        single ? CompilePixelProgram(target, SmartBlurSource, "SmartBlur", "kernel", nullptr) : nullptr;
    if (!single || !blur) {
        ReleaseAndClear(single);
        ReleaseAndClear(blur);
        return false;
    }
    singleSample = single;
    kernel = blur;
    device = target;
    return true;
}

void SmartBlur::Release() {
    ReleaseAndClear(singleSample);
    ReleaseAndClear(kernel);
    device = nullptr;
}

// The device parameter hides the member of the same name, as a target must hide nothing else here:
// every size comes from the arguments, not from the object.
bool SmartBlur::DrawPass(IDirect3DDevice9* device, IDirect3DSurface9* target, std::uint32_t targetWidth,
                         std::uint32_t targetHeight, const Source& source, PassType type,
                         IDirect3DPixelShader9* program) {
    const float tw = static_cast<float>(source.width);
    const float th = static_cast<float>(source.height);
    // The content's share of the texture: 160 valid columns in a 320-wide texture give cu = 0.5,
    // and the upper u bound becomes 0.5 - 0.5/320 = 0.4984375. Taps are clamped there because
    // older pixels from a larger pass may lie beyond.
    const float cu = static_cast<float>(source.contentWidth) / tw;
    const float cv = static_cast<float>(source.contentHeight) / th;
    // Sixteen floats fill the four registers c0 to c3 in the order the programs declare them. The
    // defaults mean one centred tap of weight 1, gain 1 and alpha 1; each pass type changes only
    // what differs.
    std::array<float, 16> constants = {0.5f / tw,
                                       0.5f / th,
                                       cu - 0.5f / tw,
                                       cv - 0.5f / th, // bounds
                                       0,
                                       0,
                                       0,
                                       0, // offsets01
                                       0,
                                       0,
                                       1,
                                       0, // offset2AndWeights
                                       1,
                                       1,
                                       0,
                                       0}; // tone
    if (type == Copy)
        constants[12] = CopyGain;
    if (type == Blur) {
        // Three taps at (-1, -1), (1, 0) and (0, 1) texels. The offsets add up to zero, so the
        // blur does not shift the picture. All three taps share one weight, which makes the total
        // brightness 3 x BlurWeight.
        constants[4] = -1.0f / tw;
        constants[5] = -1.0f / th;
        constants[6] = 1.0f / tw;
        constants[7] = 0.0f;
        constants[8] = 0.0f;
        constants[9] = 1.0f / th;
        constants[10] = constants[11] = BlurWeight;
    }
    if (type == Blend)
        constants[13] = BlendOpacity;

    // Half a pixel is taken off so texels meet pixels: a 320-wide target spans -0.5 to 319.5.
    const float right = static_cast<float>(targetWidth) - 0.5f;
    const float bottom = static_cast<float>(targetHeight) - 0.5f;
    const BlurQuadVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                    {right, -0.5f, 0, 1, cu, 0},
                                    {right, bottom, 0, 1, cu, cv},
                                    {-0.5f, bottom, 0, 1, 0, cv}};

    // Stage 0 is emptied first because the new target may be the texture the previous pass read:
    // the third pass draws into A just after the second sampled it.
    if (FAILED(DeviceState::SetTexture(device, 0, nullptr)) ||
        FAILED(DeviceState::SetRenderTarget0(device, target)) ||
        FAILED(DeviceState::SetTexture(device, 0, source.texture)) ||
        FAILED(DeviceState::SetPixelShader(device, program)) ||
        FAILED(DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, type == Blend ? TRUE : FALSE)) ||
        FAILED(DeviceState::SetPixelShaderConstantF(device, 0, constants.data(), 4)))
        return false;
    // DrawPrimitiveUP flushes under the lock and forgets the cache's stream 0, which the draw unbinds.
    return SUCCEEDED(
        DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, quad, sizeof(BlurQuadVertex)));
}

bool SmartBlur::Run(const WorkingSet& work, IDirect3DTexture9* source, IDirect3DSurface9* destination,
                    std::uint32_t sw, std::uint32_t sh) {
    if (!Ready() || !source || !destination || sw == 0 || sh == 0)
        return false;
    const std::uint32_t w = work.width;
    const std::uint32_t h = work.height;
    // Multiples of 4 keep the half and quarter sizes whole, and the minimum of 4 leaves at least
    // one pixel at the quarter size.
    if (w < 4 || h < 4 || w % 4 != 0 || h % 4 != 0)
        return false;
    if (!work.textureA || !work.textureB || !work.surfaceA || !work.surfaceB)
        return false;

    // Any failed state call cancels the drawing, but the closing calls still run. The depth
    // surface and render states changed here are not put back, so the caller has to set its own
    // again.
    bool stateSet = SetScreenQuadInput(device);
    const auto keep = [&stateSet](HRESULT result) { stateSet = SUCCEEDED(result) && stateSet; };
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> states[] = {
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_COLORWRITEENABLE,
         D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE}};
    for (const auto& [state, value] : states)
        keep(DeviceState::SetRenderState(device, state, value));

    bool drawn = stateSet;
    // For a 640 x 480 working set the passes draw 640 x 480 into A, 320 x 240 into B, 160 x 120
    // into A, 320 x 240 into B, and finally the full destination. After one failure the rest are
    // skipped.
    drawn = drawn && DrawPass(device, work.surfaceA, w, h, {source, sw, sh, sw, sh}, Copy, singleSample);
    drawn = drawn &&
            DrawPass(device, work.surfaceB, w / 2, h / 2, {work.textureA, w, h, w, h}, Copy, singleSample);
    // Here A still holds the full-size copy outside its new quarter-size corner, so the next pass
    // must name w / 4 by h / 4 as the content.
    drawn = drawn &&
            DrawPass(device, work.surfaceA, w / 4, h / 4, {work.textureB, w, h, w / 2, h / 2}, Blur, kernel);
    drawn = drawn &&
            DrawPass(device, work.surfaceB, w / 2, h / 2, {work.textureA, w, h, w / 4, h / 4}, Blur, kernel);
    // The only pass with blending on: the destination keeps 1 - BlendOpacity of its own picture
    // beneath the blur.
    drawn = drawn &&
            DrawPass(device, destination, sw, sh, {work.textureB, w, h, w / 2, h / 2}, Blend, singleSample);

    // The closing calls run whatever happened before.
    bool closed = SUCCEEDED(DeviceState::SetTexture(device, 0, nullptr));
    // The destination stays bound as render target 0 for whatever is drawn next.
    closed = SUCCEEDED(DeviceState::SetRenderTarget0(device, destination)) && closed;
    closed = SUCCEEDED(DeviceState::SetPixelShader(device, nullptr)) && closed;
    return drawn && closed;
}

} // namespace Engine::Render::DX9
