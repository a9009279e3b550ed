/*
 * Draws a run of pixels by reducing the first texture stage to two small rules, one for colour and
 * one for alpha, each naming a source channel and a scale. ChooseOpaqueSpan inspects the set-up
 * and hands out OpaqueSpan only for operations and arguments that those rules can express.
 * OpaqueSpan then builds the rules once per run, combines four pixels at a time where SSE2 is
 * available, and finishes the rest one by one. The vector and scalar paths must give the same
 * bytes, so a change to one belongs in the other too.
 */
#include "render/dx9/d3d9/OpaqueSpans.h"

#include "render/dx9/d3d9/PixelSpans.h"
#include "render/dx9/d3d9/SpanLanes.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Where a channel of the result comes from.
enum class ChannelSource : std::uint8_t { Texel, Diffuse, Product };

// The scale is applied only when the source is Product; a channel taken straight from texel or
// diffuse ignores it.
struct ChannelRule {
    ChannelSource source = ChannelSource::Diffuse;
    std::uint32_t scale = 1; // MODULATE2X doubles the product (then clamps it)
};

// Compares the whole argument, so D3DTA_CURRENT, D3DTA_TFACTOR or a texture argument with a
// modifier such as D3DTA_COMPLEMENT is refused.
bool TextureOrDiffuse(DWORD arg) {
    return arg == D3DTA_TEXTURE || arg == D3DTA_DIFFUSE;
}

// Everything other than D3DTA_TEXTURE becomes Diffuse, which is right only for arguments
// TextureOrDiffuse has accepted.
ChannelSource SourceOf(DWORD arg) {
    return arg == D3DTA_TEXTURE ? ChannelSource::Texel : ChannelSource::Diffuse;
}

// The rule of an operation on the stage's arguments; stage 0's current colour, which a disabled alpha
// operation keeps, is the diffuse colour.
ChannelRule RuleOf(DWORD op, const std::array<DWORD, 2>& args) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return {SourceOf(args[0]), 1};
    case D3DTOP_SELECTARG2:
        return {SourceOf(args[1]), 1};
    case D3DTOP_MODULATE:
        return {ChannelSource::Product, 1};
    case D3DTOP_MODULATE2X:
        return {ChannelSource::Product, 2};
    // Other operations would land here too and be drawn as plain diffuse, so a new operation needs
    // a case both here and in ReadsTextureAndDiffuse.
    default: // D3DTOP_DISABLE
        return {ChannelSource::Diffuse, 1};
    }
}

// Whether the operation reads only the texture and the diffuse colour.
bool ReadsTextureAndDiffuse(DWORD op, const std::array<DWORD, 2>& args) {
    // Only the arguments the operation uses are checked: SELECTARG1 passes whatever the second
    // argument holds.
    switch (op) {
    case D3DTOP_SELECTARG1:
        return TextureOrDiffuse(args[0]);
    case D3DTOP_SELECTARG2:
        return TextureOrDiffuse(args[1]);
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
        return TextureOrDiffuse(args[0]) && TextureOrDiffuse(args[1]);
    default:
        return false;
    }
}

std::uint32_t ChannelValue(const ChannelRule& rule, std::uint32_t texel, std::uint32_t diffuse) {
    switch (rule.source) {
    case ChannelSource::Texel:
        return texel;
    case ChannelSource::Diffuse:
        return diffuse;
    case ChannelSource::Product:
        break;
    }
    // With a scale of 2, a product of 100 gives 200, while 200 gives 400 and is clamped to 255 so
    // it cannot spill into the next channel.
    return std::min<std::uint32_t>(255, rule.scale * Mul255(texel, diffuse));
}

std::uint32_t OpaquePixel(const ChannelRule& colour, const ChannelRule& alpha, std::uint32_t texel,
                          std::uint32_t diffuse) {
    std::uint32_t out = 0;
    // Shifts 0, 8 and 16 are blue, green and red under the colour rule; shift 24 is alpha and has
    // its own.
    for (int shift = 0; shift < 32; shift += 8)
        out |= ChannelValue(shift == 24 ? alpha : colour, (texel >> shift) & 0xFF, (diffuse >> shift) & 0xFF)
               << shift;
    return out;
}

#if defined(__SSE2__)
// A lane mask holding all ones in the colour lanes when colour is set, in the alpha lanes when alpha is
// (two pixels of blue, green, red and alpha lanes).
__m128i LaneMask(bool colour, bool alpha) {
    const short c = colour ? -1 : 0;
    const short a = alpha ? -1 : 0;
    // The arguments run from the highest lane to the lowest, so alpha lands in lanes 7 and 3,
    // matching pixels widened from blue, green, red, alpha bytes.
    return _mm_set_epi16(a, c, c, c, a, c, c, c);
}

// The rules of the colour and the alpha lanes as masks choosing the texel, the diffuse colour or the
// (scaled, clamped) product in each lane.
struct LaneRules {
    // In each lane exactly one of the three source masks is set, so the masked values can be
    // merged with a plain OR.
    __m128i texel, diffuse, product, scale;
    LaneRules(const ChannelRule& colour, const ChannelRule& alpha)
        : texel(LaneMask(colour.source == ChannelSource::Texel, alpha.source == ChannelSource::Texel)),
          diffuse(LaneMask(colour.source == ChannelSource::Diffuse, alpha.source == ChannelSource::Diffuse)),
          product(LaneMask(colour.source == ChannelSource::Product, alpha.source == ChannelSource::Product)),
          scale(_mm_set_epi16(static_cast<short>(alpha.scale), static_cast<short>(colour.scale),
                              static_cast<short>(colour.scale), static_cast<short>(colour.scale),
                              static_cast<short>(alpha.scale), static_cast<short>(colour.scale),
                              static_cast<short>(colour.scale), static_cast<short>(colour.scale))) {}

    // OpaquePixel of two pixels in 16-bit lanes.
    __m128i Combine(__m128i t, __m128i d) const {
        // A channel product of up to 255 doubles to at most 510, which fits a signed 16-bit lane,
        // so the low half of the multiply and the signed minimum are exact.
        const __m128i product = _mm_min_epi16(_mm_mullo_epi16(Mul255Lanes(t, d), scale), _mm_set1_epi16(255));
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(t, texel), _mm_and_si128(d, diffuse)),
                            _mm_and_si128(product, this->product));
    }
};
#endif

// texels and diffuse are indexed from the start of the run, not from the left edge of the target;
// each must hold n pixels.
void OpaqueSpan(const PixelSetup& setup, int x, int y, const std::uint32_t* texels,
                const std::uint32_t* diffuse, int n) {
    const StageSetup& stage = setup.stages[0];
    const ChannelRule colour = RuleOf(stage.colourOp, stage.colourArgs);
    const ChannelRule alpha = RuleOf(stage.alphaOp, stage.alphaArgs);
    std::uint8_t* row = setup.target->Row(static_cast<std::uint32_t>(y)) + static_cast<std::size_t>(x) * 4;
    const std::uint32_t keep = ~setup.writeMask;
    int i = 0;
#if defined(__SSE2__)
    const LaneRules rules(colour, alpha);
    const __m128i zero = _mm_setzero_si128();
    const __m128i keeps = _mm_set1_epi32(static_cast<int>(keep));
    const __m128i writes = _mm_set1_epi32(static_cast<int>(setup.writeMask));
    // Runs only while four whole pixels remain, so nothing past the run is read or written. For n
    // = 10 it handles pixels 0 to 7 and leaves 8 and 9 to the scalar loop.
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(row + static_cast<std::size_t>(i) * 4);
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diffuse + i));
        // Bytes are widened to 16 bits to make room for the products; low holds pixels 0 and 1,
        // high holds 2 and 3, and the pack below restores their order.
        const __m128i low = rules.Combine(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = rules.Combine(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(d, zero));
        const __m128i written = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), keeps),
                                             _mm_and_si128(_mm_packus_epi16(low, high), writes));
        _mm_storeu_si128(at, written);
    }
#endif
    // Continues from where the vector loop stopped, or covers the whole run when SSE2 is not
    // compiled in.
    for (; i < n; ++i) {
        std::uint8_t* at = row + static_cast<std::size_t>(i) * 4;
        std::uint32_t target;
        std::memcpy(&target, at, 4);
        const std::uint32_t written =
            (target & keep) | (OpaquePixel(colour, alpha, texels[i], diffuse[i]) & setup.writeMask);
        std::memcpy(at, &written, 4);
    }
}

} // namespace

UiSpanRoutine ChooseOpaqueSpan(const PixelSetup& setup) {
    const StageSetup& stage = setup.stages[0];
    // Alpha may be disabled because RuleOf then keeps the diffuse alpha, but a disabled colour
    // operation fails ReadsTextureAndDiffuse. Depth, blending, alpha test and specular add must be
    // off, since OpaqueSpan has no step for them.
    const bool opaque =
        setup.stageCount == 1 && stage.texture && stage.samples &&
        ReadsTextureAndDiffuse(stage.colourOp, stage.colourArgs) &&
        (stage.alphaOp == D3DTOP_DISABLE || ReadsTextureAndDiffuse(stage.alphaOp, stage.alphaArgs)) &&
        !setup.specularAdd && !setup.alphaTest && !setup.depth && !setup.blend && setup.writeMask != 0;
    return opaque ? OpaqueSpan : nullptr;
}

} // namespace Engine::Render::DX9::D3D9
