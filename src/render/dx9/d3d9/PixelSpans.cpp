/*
 * Carries a run of pixels of one row from the combined stage colour to the bytes of the render
 * target. CombineStages yields the colour planes, AlphaTest and DepthTest narrow one shared byte
 * mask, and WritePixels blends and stores only the pixels still set in it. The mask only ever
 * loses pixels, so a test run after a depth write can't take that write back. Factor and Apply do
 * the arithmetic of one channel, Passes the comparison for both tests. Nothing here checks
 * lengths: n must not exceed SpanPixels, and x to x + n - 1 must lie inside the surface.
 */
#include "render/dx9/d3d9/PixelSpans.h"

#include "render/dx9/d3d9/Formats.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Both tests put the new value on the left and the stored or reference value on the right, so
// D3DCMP_LESS passes a pixel nearer than the stored depth. D3DCMP_ALWAYS has no case of its own
// and takes the default.
template <class T> bool Passes(DWORD func, T value, T reference) {
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;
    }
}

// A select reads only its own argument, so the caller may pass null for the other one. An
// operation without a case runs as MODULATE2X, so the set-up must hold only these four.
void Apply(DWORD op, const std::uint16_t* x, const std::uint16_t* y, std::uint16_t* out, int n) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        std::copy(x, x + n, out);
        break;
    case D3DTOP_SELECTARG2:
        std::copy(y, y + n, out);
        break;
    case D3DTOP_MODULATE:
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<std::uint16_t>(Mul255(x[i], y[i]));
        break;
    // The clamp comes after the doubling: 200 and 100 give 78, then 156, while 200 and 200 give
    // 157, then 314, stored as 255.
    default: // D3DTOP_MODULATE2X
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(255, 2 * Mul255(x[i], y[i])));
        break;
    }
}

// The blend factor of one channel for n pixels.
void Factor(DWORD factor, const Planes& source, const Planes& target, int channel, int n,
            std::uint16_t* out) {
    // The factor is chosen per channel because the colour factors read the channel being blended,
    // while the alpha factors read the alpha plane whatever the channel. For the alpha channel,
    // SRCCOLOR and SRCALPHA therefore give the same values.
    const auto c = static_cast<std::size_t>(channel);
    const std::uint16_t* from = nullptr;
    bool inverse = false;
    switch (factor) {
    case D3DBLEND_ZERO:
    case D3DBLEND_ONE:
        std::fill(out, out + n, factor == D3DBLEND_ONE ? 255 : 0);
        return;
    case D3DBLEND_SRCCOLOR:
    case D3DBLEND_INVSRCCOLOR:
        from = source[c].data();
        inverse = factor == D3DBLEND_INVSRCCOLOR;
        break;
    case D3DBLEND_SRCALPHA:
    case D3DBLEND_INVSRCALPHA:
        from = source[Alpha].data();
        inverse = factor == D3DBLEND_INVSRCALPHA;
        break;
    case D3DBLEND_DESTALPHA:
    case D3DBLEND_INVDESTALPHA:
        from = target[Alpha].data();
        inverse = factor == D3DBLEND_INVDESTALPHA;
        break;
    default: // D3DBLEND_DESTCOLOR, D3DBLEND_INVDESTCOLOR
        from = target[c].data();
        inverse = factor == D3DBLEND_INVDESTCOLOR;
        break;
    }
    // An inverse factor is 255 minus the value, so a source alpha of 128 gives the target a weight
    // of 127.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<std::uint16_t>(inverse ? 255 - from[i] : from[i]);
}

} // namespace

void UnpackArgb(const std::uint32_t* pixels, int n, Planes& out) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = pixels[i];
        out[Red][static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((p >> 16) & 0xFF);
        out[Green][static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((p >> 8) & 0xFF);
        out[Blue][static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(p & 0xFF);
        out[Alpha][static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(p >> 24);
    }
}

// Sets all SpanPixels lanes, so a constant colour filled once serves runs of any length;
// UnpackArgb sets only the first n.
void FillPlanes(std::uint32_t argb, Planes& out) {
    out[Red].fill(static_cast<std::uint16_t>((argb >> 16) & 0xFF));
    out[Green].fill(static_cast<std::uint16_t>((argb >> 8) & 0xFF));
    out[Blue].fill(static_cast<std::uint16_t>(argb & 0xFF));
    out[Alpha].fill(static_cast<std::uint16_t>(argb >> 24));
}

// Stages write to first and second in turn, so a stage can read the previous result as
// D3DTA_CURRENT while it writes its own. The inputs must not share memory with either buffer.
// Before stage 0 the current colour is the diffuse one; with no stages and no specular add, the
// returned pointer is inputs.diffuse itself.
const Planes* CombineStages(const PixelSetup& setup, const StageInputs& inputs, int n, Planes& first,
                            Planes& second) {
    const Planes* current = inputs.diffuse;
    Planes* buffers[2] = {&first, &second};
    for (int s = 0; s < setup.stageCount; ++s) {
        const StageSetup& stage = setup.stages[static_cast<std::size_t>(s)];
        Planes& next = *buffers[s & 1];
        auto plane = [&](DWORD arg, int channel) -> const std::uint16_t* {
            // D3DTA_ALPHAREPLICATE feeds the source's alpha into each colour channel, and changes
            // nothing when the alpha channel itself is run.
            const int c = arg & D3DTA_ALPHAREPLICATE ? Alpha : channel;
            const Planes* source = nullptr;
            switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE:
                source = inputs.diffuse;
                break;
            case D3DTA_CURRENT:
                source = current;
                break;
            case D3DTA_TEXTURE:
                source = inputs.textures[static_cast<std::size_t>(s)];
                break;
            case D3DTA_TFACTOR:
                source = inputs.factor;
                break;
            default: // D3DTA_SPECULAR
                source = inputs.specular;
                break;
            }
            return (*source)[static_cast<std::size_t>(c)].data();
        };
        auto run = [&](DWORD op, const std::array<DWORD, 2>& args, int channel) {
            // An argument the operation ignores is never looked up, so the input it names may be a
            // null pointer.
            const std::uint16_t* x = op == D3DTOP_SELECTARG2 ? nullptr : plane(args[0], channel);
            const std::uint16_t* y = op == D3DTOP_SELECTARG1 ? nullptr : plane(args[1], channel);
            Apply(op, x, y, next[static_cast<std::size_t>(channel)].data(), n);
        };
        for (int c = Red; c <= Blue; ++c)
            run(stage.colourOp, stage.colourArgs, c);
        // The buffers swap at each stage, so a stage without an alpha operation must copy the
        // current alpha across or it would leave stale values in its buffer.
        if (stage.alphaOp == D3DTOP_DISABLE)
            std::copy_n((*current)[Alpha].begin(), n, next[Alpha].begin());
        else
            run(stage.alphaOp, stage.alphaArgs, Alpha);
        current = &next;
    }
    if (setup.specularAdd) {
        // The last stage wrote buffers[(stageCount - 1) & 1], so this index picks the other one.
        // The sums saturate at 255, and alpha passes through without the specular alpha.
        Planes& next = *buffers[setup.stageCount & 1];
        for (std::size_t c = Red; c <= Blue; ++c)
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                next[c][k] =
                    static_cast<std::uint16_t>(std::min(255, (*current)[c][k] + (*inputs.specular)[c][k]));
            }
        std::copy_n((*current)[Alpha].begin(), n, next[Alpha].begin());
        current = &next;
    }
    return current;
}

void AlphaTest(const PixelSetup& setup, const Plane& alpha, int n, std::uint8_t* mask) {
    // Pixels already cleared stay cleared, whatever their alpha.
    for (int i = 0; i < n; ++i)
        mask[i] = mask[i] &&
                  Passes<std::uint32_t>(setup.alphaFunc, alpha[static_cast<std::size_t>(i)], setup.alphaRef);
}

// Requires a depth surface, as setup.depth is used unchecked. The result counts only pixels that
// were set on entry and pass. With write false the mask is still narrowed but the surface stays as
// it was.
bool DepthTest(const PixelSetup& setup, int x, int y, const float* z, int n, std::uint8_t* mask, bool write) {
    std::uint8_t* row = setup.depth->Row(static_cast<std::uint32_t>(y));
    bool any = false;
    // Every format but D16 is handled as 32 bits a pixel, with depth in the upper 24 and other
    // data in the low 8.
    const bool wide = setup.depthFormat != D3DFMT_D16;
    for (int i = 0; i < n; ++i) {
        if (!mask[i])
            continue;
        const std::uint32_t value = DepthUnits(setup.depthFormat, z[i]);
        std::uint8_t* at = row + static_cast<std::size_t>(x + i) * (wide ? 4 : 2);
        std::uint32_t stored = 0;
        if (wide)
            std::memcpy(&stored, at, 4);
        else {
            std::uint16_t narrow;
            std::memcpy(&narrow, at, 2);
            stored = narrow;
        }
        // The shift drops the low 8 bits, so both sides are compared in the units DepthUnits
        // returns.
        if (!Passes(setup.depthFunc, value, wide ? stored >> 8 : stored)) {
            mask[i] = 0;
            continue;
        }
        any = true;
        if (!write)
            continue;
        if (wide) {
            // The low byte is put back unchanged: depth 0x123456 over a stored low byte of 0x07
            // writes 0x12345607.
            const std::uint32_t out = (value << 8) | (stored & 0xFFu);
            std::memcpy(at, &out, 4);
        } else {
            const auto out = static_cast<std::uint16_t>(value);
            std::memcpy(at, &out, 2);
        }
    }
    return any;
}

void WritePixels(const PixelSetup& setup, int x, int y, const Planes& colour, int n,
                 const std::uint8_t* mask) {
    std::uint8_t* row = setup.target->Row(static_cast<std::uint32_t>(y)) + static_cast<std::size_t>(x) * 4;
    const auto load = [row](int i) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + static_cast<std::size_t>(i) * 4, 4);
        return pixel;
    };
    const Planes* result = &colour;
    Planes blended;
    // Bits outside the write mask come from the stored pixel, so a mask of 0x00FFFFFF leaves the
    // target's alpha byte alone.
    const std::uint32_t keep = ~setup.writeMask;
    if (setup.blend && setup.colourSource == D3DBLEND_ONE && setup.colourDestination == D3DBLEND_ONE &&
        setup.alphaSource == D3DBLEND_ONE && setup.alphaDestination == D3DBLEND_ONE) {
        // Adding: each channel the sum, at most 255 (Mul255 by 255 keeps a channel as it is).
        const std::uint32_t opaque = setup.targetAlpha ? 0u : 0xFF000000u;
        for (int i = 0; i < n; ++i) {
            if (!mask[i])
                continue;
            const std::uint32_t stored = load(i);
            // The forced alpha serves only the sum; the kept bits below still come from the pixel
            // as it was stored.
            const std::uint32_t target = stored | opaque;
            const std::uint32_t source = PackPlanes(colour, i);
            std::uint32_t sum = 0;
            for (int shift = 0; shift < 32; shift += 8)
                sum |= std::min<std::uint32_t>(255, ((source >> shift) & 0xFF) + ((target >> shift) & 0xFF)) << shift;
            const std::uint32_t written = (stored & keep) | (sum & setup.writeMask);
            std::memcpy(row + static_cast<std::size_t>(i) * 4, &written, 4);
        }
        return;
    }
    if (setup.blend) {
        Planes target;
        // All n target pixels are read, masked or not, since the factors and products are worked
        // out for whole planes; the mask counts only at the final write.
        for (int i = 0; i < n; ++i) {
            const std::uint32_t p = load(i);
            const auto j = static_cast<std::size_t>(i);
            target[Red][j] = static_cast<std::uint16_t>((p >> 16) & 0xFF);
            target[Green][j] = static_cast<std::uint16_t>((p >> 8) & 0xFF);
            target[Blue][j] = static_cast<std::uint16_t>(p & 0xFF);
            target[Alpha][j] = static_cast<std::uint16_t>(p >> 24);
        }
        if (!setup.targetAlpha)
            target[Alpha].fill(255);
        Plane sourceFactor;
        Plane targetFactor;
        for (int c = Red; c <= Alpha; ++c) {
            const bool alpha = c == Alpha;
            Factor(alpha ? setup.alphaSource : setup.colourSource, colour, target, c, n, sourceFactor.data());
            Factor(alpha ? setup.alphaDestination : setup.colourDestination, colour, target, c, n,
                   targetFactor.data());
            const auto k = static_cast<std::size_t>(c);
            // Each product is at most 255 but their sum may not be, hence the clamp. With SRCALPHA
            // and INVSRCALPHA, source 200 at alpha 128 over target 100 gives 100 + 50 = 150.
            for (int i = 0; i < n; ++i) {
                const auto j = static_cast<std::size_t>(i);
                blended[k][j] = static_cast<std::uint16_t>(std::min<std::uint32_t>(
                    255, Mul255(colour[k][j], sourceFactor[j]) + Mul255(target[k][j], targetFactor[j])));
            }
        }
        result = &blended;
    }
    // Reached with or without blending: result is the blended planes or the incoming colour, and
    // the write mask applies to both.
    for (int i = 0; i < n; ++i) {
        if (!mask[i])
            continue;
        const std::uint32_t written = (load(i) & keep) | (PackPlanes(*result, i) & setup.writeMask);
        std::memcpy(row + static_cast<std::size_t>(i) * 4, &written, 4);
    }
}

} // namespace Engine::Render::DX9::D3D9
