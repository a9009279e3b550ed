#include "render/dx9/d3d9/TextureSampler.h"

#include "render/dx9/d3d9/DxtBlocks.h"
#include "render/dx9/d3d9/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine::Render::DX9::D3D9 {
namespace {

// Texture coordinates in texels are kept inside this range, so that they convert to integers safely.
constexpr float CoordinateLimit = 16777216.0f;

bool SampledAddress(DWORD mode) {
    return mode == D3DTADDRESS_WRAP || mode == D3DTADDRESS_CLAMP || mode == D3DTADDRESS_BORDER;
}

// Not one of the platform's modes: the texels are known to lie inside.
constexpr DWORD InsideAddress = 0;

// Brings texel index i into 0..size-1 by the address mode; false: outside (BORDER).
inline bool Address(int& i, int size, DWORD mode) {
    if (mode == InsideAddress)
        return true;
    if (mode == D3DTADDRESS_WRAP) {
        i %= size;
        if (i < 0)
            i += size;
        return true;
    }
    if (mode == D3DTADDRESS_CLAMP) {
        i = std::clamp(i, 0, size - 1);
        return true;
    }
    return i >= 0 && i < size;
}

// a + (b - a) * w / 256 in each 8-bit channel, rounded; w in 0..256.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t keep = 256 - w;
    const std::uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    const std::uint32_t ag = ((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u;
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

// Four texels blended by the weights across (wx) and down (wy), in 256ths: the upper and the lower pair
// across, each rounded to 8 bits, then those two down, as Lerp does it.
inline std::uint32_t Bilinear(std::uint32_t topLeft, std::uint32_t topRight, std::uint32_t bottomLeft,
                              std::uint32_t bottomRight, std::uint32_t wx, std::uint32_t wy) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    // 16-bit lanes: the left texel's channels, then the right texel's.
    const __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(topLeft)),
                                                             _mm_cvtsi32_si128(static_cast<int>(topRight))),
                                          zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(bottomLeft)),
                                             _mm_cvtsi32_si128(static_cast<int>(bottomRight))),
                          zero);
    const auto keepX = static_cast<short>(256 - wx);
    const auto takeX = static_cast<short>(wx);
    const __m128i across = _mm_set_epi16(takeX, takeX, takeX, takeX, keepX, keepX, keepX, keepX);
    const __m128i a = _mm_mullo_epi16(top, across);
    const __m128i b = _mm_mullo_epi16(bottom, across);
    // Lanes: the upper pair's channels, then the lower pair's; each at most 255 * 256 + 128.
    __m128i rows = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
    rows = _mm_srli_epi16(_mm_add_epi16(rows, half), 8);
    const auto keepY = static_cast<short>(256 - wy);
    const auto takeY = static_cast<short>(wy);
    const __m128i down = _mm_set_epi16(takeY, takeY, takeY, takeY, keepY, keepY, keepY, keepY);
    rows = _mm_mullo_epi16(rows, down);
    __m128i sum = _mm_add_epi16(rows, _mm_unpackhi_epi64(rows, rows));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
    return Lerp(Lerp(topLeft, topRight, wx), Lerp(bottomLeft, bottomRight, wx), wy);
#endif
}

#if defined(__SSE2__)
// Lerp in each 32-bit lane, w holding the lane's weight in both of its 16-bit halves.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i w) {
    const __m128i low = _mm_set1_epi16(0xFF);
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    const __m128i half = _mm_set1_epi16(128);
    // Blue and red, then green and alpha, in 16-bit lanes; each sum at most 255 * 256 + 128.
    const __m128i rb = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), keep),
                                                   _mm_mullo_epi16(_mm_and_si128(b, low), w)),
                                     half);
    const __m128i ag = _mm_add_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), keep), _mm_mullo_epi16(_mm_srli_epi16(b, 8), w)),
        half);
    return _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_andnot_si128(low, ag));
}

// The weight (0..256) in 256ths of four positions in 1/65536 texel, rounded as Split rounds, in both
// 16-bit halves of each lane; only the low 32 bits of a position matter.
inline __m128i WeightLanes(__m128i positions) {
    const __m128i w =
        _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(positions, _mm_set1_epi32(128)), 8), _mm_set1_epi32(0xFF));
    return _mm_or_si128(w, _mm_slli_epi32(w, 16));
}

// Bilinear reads of four points whose texels and their right and lower neighbours all lie inside, with
// positions in 1/65536 texel stepped as in SampleArgbRun (xs and ys: the low 32 bits of the four): the
// same arithmetic as Bilinear, four at once.
inline void BilinearInsideFour(const std::uint8_t* first, std::ptrdiff_t pitch, std::int64_t& x,
                               std::int64_t dx, std::int64_t& y, std::int64_t dy, __m128i xs, __m128i ys,
                               std::uint32_t opaque, std::uint32_t* out) {
    __m128i upper[4], lower[4];
    for (int k = 0; k < 4; ++k, x += dx, y += dy) {
        const std::uint8_t* at = first + ((y + 128) >> 16) * pitch + ((x + 128) >> 16) * 4;
        upper[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
        lower[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + pitch));
    }
    // Pairs (left, right) into the left texels of the four points and the right ones.
    const auto split = [](const __m128i* pairs, __m128i& left, __m128i& right) {
        const __m128i first2 = _mm_unpacklo_epi32(pairs[0], pairs[1]);
        const __m128i last2 = _mm_unpacklo_epi32(pairs[2], pairs[3]);
        left = _mm_unpacklo_epi64(first2, last2);
        right = _mm_unpackhi_epi64(first2, last2);
    };
    __m128i upperLeft, upperRight, lowerLeft, lowerRight;
    split(upper, upperLeft, upperRight);
    split(lower, lowerLeft, lowerRight);
    const __m128i wx = WeightLanes(xs);
    const __m128i blended = LerpLanes(LerpLanes(upperLeft, upperRight, wx),
                                      LerpLanes(lowerLeft, lowerRight, wx), WeightLanes(ys));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(blended, _mm_set1_epi32(static_cast<int>(opaque))));
}
#endif

// The texel coordinate of a texture coordinate, kept inside the safe range (NaN goes to the low end).
inline float Scaled(float coordinate, float size, float shift) {
    return std::fmin(std::fmax(coordinate * size - shift, -CoordinateLimit), CoordinateLimit);
}

// The integer towards minus infinity, inline (the library's floor is a call without SSE4.1); the
// value lies inside the 64-bit range.
inline std::int64_t Floor(float value) {
    const auto truncated = static_cast<std::int64_t>(value);
    return truncated - (static_cast<float>(truncated) > value ? 1 : 0);
}

// The texel of a position (point sampling).
inline int Whole(float position) {
    return static_cast<int>(Floor(position));
}

// Integer part (towards minus infinity) and the fraction in 256ths, rounded: the position in 256ths to
// the nearest, whose low byte is the fraction. A fraction that rounds up to a whole texel moves to the
// next texel with weight 0, which blends the same colour.
inline void Split(float position, int& whole, std::uint32_t& weight) {
    const std::int64_t fixed = Floor(position * 256.0f + 0.5f);
    whole = static_cast<int>(fixed >> 8);
    weight = static_cast<std::uint32_t>(fixed & 0xFF);
}

inline std::uint32_t Load32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

} // namespace

const char* SamplingProblem(const IDirect3DBaseTexture9& texture,
                            const std::array<DWORD, SamplerTypeCount>& states) {
    if (texture.GetType() != D3DRTYPE_TEXTURE || texture.GetLevelCount() == 0)
        return "only two-dimensional textures are sampled";
    const FormatInfo info = DescribeFormat(texture.Format());
    if (info.kind != FormatKind::Compressed && !(info.kind == FormatKind::Colour && info.convertible))
        return "the texture's format is not sampled";
    if (!SampledAddress(states[D3DSAMP_ADDRESSU]) || !SampledAddress(states[D3DSAMP_ADDRESSV]))
        return "the texture address mode is not sampled";
    if (states[D3DSAMP_SRGBTEXTURE])
        return "sRGB textures are not sampled";
    return nullptr;
}

void TextureSampler::Prepare(const IDirect3DBaseTexture9& texture,
                             const std::array<DWORD, SamplerTypeCount>& states, float dudx, float dvdx,
                             float dudy, float dvdy) {
    const D3DSURFACE_DESC& top = texture.Level(0)->Desc();
    const double w = top.Width;
    const double h = top.Height;
    const double acrossX = std::hypot(double{dudx} * w, double{dvdx} * h);
    const double acrossY = std::hypot(double{dudy} * w, double{dvdy} * h);
    const double lod = std::log2(std::max(acrossX, acrossY));
    const bool minified = lod > 0.0;
    const DWORD filter = states[minified ? D3DSAMP_MINFILTER : D3DSAMP_MAGFILTER];
    linear_ = filter >= D3DTEXF_LINEAR;

    const int last = static_cast<int>(texture.GetLevelCount()) - 1;
    levelIndex_ = 0;
    if (states[D3DSAMP_MIPFILTER] != D3DTEXF_NONE && last > 0) {
        const int nearest = minified ? static_cast<int>(std::floor(std::min(lod, 31.0) + 0.5)) : 0;
        const int most = static_cast<int>(std::min<DWORD>(states[D3DSAMP_MAXMIPLEVEL], 31));
        levelIndex_ = std::min(std::max(nearest, most), last);
    }
    const IDirect3DSurface9* level = texture.Level(static_cast<UINT>(levelIndex_));
    level_ = &level->Memory();
    format_ = texture.Format();
    width_ = static_cast<int>(level->Desc().Width);
    height_ = static_cast<int>(level->Desc().Height);
    unitBytes_ = DescribeFormat(format_).unitBytes;
    reader_ = format_ == D3DFMT_A8R8G8B8   ? Reader::Argb
              : format_ == D3DFMT_X8R8G8B8 ? Reader::Xrgb
              : IsCompressed(format_)      ? Reader::Dxt
                                           : Reader::Converted;
    addressU_ = states[D3DSAMP_ADDRESSU];
    addressV_ = states[D3DSAMP_ADDRESSV];
    border_ = states[D3DSAMP_BORDERCOLOR];
    for (Block& block : blocks_)
        block.x = block.y = -1;
}

std::uint32_t TextureSampler::DxtTexel(int x, int y) {
    const int bx = x >> 2;
    const int by = y >> 2;
    Block& block = blocks_[static_cast<std::size_t>((bx & 1) | ((by & 1) << 1))];
    if (block.x != bx || block.y != by) {
        std::uint8_t rgba[64];
        DecodeDxtBlock(format_, level_->Row(static_cast<std::uint32_t>(by)) + std::size_t(bx) * unitBytes_,
                       rgba);
        for (std::size_t k = 0; k < 16; ++k)
            block.texels[k] = (std::uint32_t{rgba[4 * k + 3]} << 24) | (std::uint32_t{rgba[4 * k]} << 16) |
                              (std::uint32_t{rgba[4 * k + 1]} << 8) | rgba[4 * k + 2];
        block.x = bx;
        block.y = by;
    }
    return block.texels[static_cast<std::size_t>((y & 3) * 4 + (x & 3))];
}

std::uint32_t TextureSampler::Texel(int x, int y) {
    if (!Address(x, width_, addressU_) || !Address(y, height_, addressV_))
        return border_;
    const std::uint8_t* row = level_->Row(static_cast<std::uint32_t>(y));
    switch (reader_) {
    case Reader::Argb:
        return Load32(row + std::size_t(x) * 4);
    case Reader::Xrgb:
        return Load32(row + std::size_t(x) * 4) | 0xFF000000u;
    case Reader::Dxt:
        return DxtTexel(x, y);
    case Reader::Converted:
        break;
    }
    return ReadColour(format_, row + std::size_t(x) * unitBytes_);
}

template <bool Linear>
void TextureSampler::SampleAny(const float* u, const float* v, int n, std::uint32_t* out) {
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    const float shift = Linear ? 0.5f : 0.0f;
    for (int i = 0; i < n; ++i) {
        const float su = Scaled(u[i], w, shift);
        const float sv = Scaled(v[i], h, shift);
        if (!Linear) {
            out[i] = Texel(Whole(su), Whole(sv));
            continue;
        }
        int x, y;
        std::uint32_t wx, wy;
        Split(su, x, wx);
        Split(sv, y, wy);
        out[i] = Bilinear(Texel(x, y), Texel(x + 1, y), Texel(x, y + 1), Texel(x + 1, y + 1), wx, wy);
    }
}

// 32-bit texels read in place with one address mode for both directions.
template <bool Linear, DWORD Mode>
void TextureSampler::SampleArgb(const float* u, const float* v, int n, std::uint32_t* out) {
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    const float shift = Linear ? 0.5f : 0.0f;
    const std::uint32_t opaque = reader_ == Reader::Xrgb ? 0xFF000000u : 0u;
    const std::uint8_t* first = level_->Row(0);
    const std::ptrdiff_t pitch = level_->Pitch();
    auto at = [&](int x, int y) { return Load32(first + y * pitch + std::ptrdiff_t(x) * 4) | opaque; };
    for (int i = 0; i < n; ++i) {
        const float su = Scaled(u[i], w, shift);
        const float sv = Scaled(v[i], h, shift);
        if (!Linear) {
            int x = Whole(su);
            int y = Whole(sv);
            Address(x, width_, Mode);
            Address(y, height_, Mode);
            out[i] = at(x, y);
            continue;
        }
        int x, y;
        std::uint32_t wx, wy;
        Split(su, x, wx);
        Split(sv, y, wy);
        int x1 = x + 1;
        int y1 = y + 1;
        Address(x, width_, Mode);
        Address(x1, width_, Mode);
        Address(y, height_, Mode);
        Address(y1, height_, Mode);
        out[i] = Bilinear(at(x, y), at(x1, y), at(x, y1), at(x1, y1), wx, wy);
    }
}

// The same with texel positions in 1/65536 texel, stepped.
template <bool Linear, DWORD Mode>
void TextureSampler::SampleArgbRun(std::int64_t x, std::int64_t dx, std::int64_t y, std::int64_t dy, int n,
                                   std::uint32_t* out) {
    const std::uint32_t opaque = reader_ == Reader::Xrgb ? 0xFF000000u : 0u;
    const std::uint8_t* first = level_->Row(0);
    const std::ptrdiff_t pitch = level_->Pitch();
    auto at = [&](int tx, int ty) { return Load32(first + ty * pitch + std::ptrdiff_t(tx) * 4) | opaque; };
    int i = 0;
#if defined(__SSE2__)
    if constexpr (Linear && Mode == InsideAddress) {
        const auto low = [](std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); };
        __m128i xs = _mm_set_epi32(low(x + 3 * dx), low(x + 2 * dx), low(x + dx), low(x));
        __m128i ys = _mm_set_epi32(low(y + 3 * dy), low(y + 2 * dy), low(y + dy), low(y));
        const __m128i xStep = _mm_set1_epi32(low(4 * dx));
        const __m128i yStep = _mm_set1_epi32(low(4 * dy));
        for (; i + 4 <= n; i += 4) {
            BilinearInsideFour(first, pitch, x, dx, y, dy, xs, ys, opaque, out + i);
            xs = _mm_add_epi32(xs, xStep);
            ys = _mm_add_epi32(ys, yStep);
        }
    }
#endif
    for (; i < n; ++i, x += dx, y += dy) {
        if (!Linear) {
            auto tx = static_cast<int>(x >> 16);
            auto ty = static_cast<int>(y >> 16);
            Address(tx, width_, Mode);
            Address(ty, height_, Mode);
            out[i] = at(tx, ty);
            continue;
        }
        // In 256ths, rounded to the nearest, as Split rounds.
        const std::int64_t fx = (x + 128) >> 8;
        const std::int64_t fy = (y + 128) >> 8;
        auto x0 = static_cast<int>(fx >> 8);
        auto y0 = static_cast<int>(fy >> 8);
        const auto wx = static_cast<std::uint32_t>(fx & 0xFF);
        const auto wy = static_cast<std::uint32_t>(fy & 0xFF);
        int x1 = x0 + 1;
        int y1 = y0 + 1;
        Address(x0, width_, Mode);
        Address(x1, width_, Mode);
        Address(y0, height_, Mode);
        Address(y1, height_, Mode);
        out[i] = Bilinear(at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), wx, wy);
    }
}

// A run that steps exactly one texel across a row of the level, its texels inside, reads them in place:
// point sampling steps from texel to texel, and bilinear filtering whose weights round to 0 returns its
// upper left texel unchanged (a * 256 + 128 >> 8 is a), whatever its neighbours and address mode. This
// is the 1:1 copy of a full-screen pass. False when the run is not such a run.
bool TextureSampler::CopyRun(std::int64_t x, std::int64_t dx, std::int64_t y, std::int64_t dy, int n,
                             std::uint32_t* out) {
    if (dx != std::int64_t{1} << 16 || dy != 0)
        return false;
    if (linear_) {
        // The weights of every point (in 256ths, rounded as SampleArgbRun rounds) must be 0; the step
        // keeps the fraction of the first point.
        if ((((x + 128) >> 8) & 0xFF) != 0 || (((y + 128) >> 8) & 0xFF) != 0)
            return false;
        x += 128;
        y += 128;
    }
    const std::int64_t column = x >> 16;
    const std::int64_t row = y >> 16;
    if (column < 0 || column + n > width_ || row < 0 || row >= height_)
        return false;
    std::memcpy(out, level_->Row(static_cast<std::uint32_t>(row)) + column * 4, std::size_t(n) * 4);
    if (reader_ == Reader::Xrgb)
        for (int i = 0; i < n; ++i)
            out[i] |= 0xFF000000u;
    return true;
}

bool TextureSampler::SampleRun(double u, double du, double v, double dv, int n, std::uint32_t* out) {
    const bool direct = (reader_ == Reader::Argb || reader_ == Reader::Xrgb) && addressU_ == addressV_ &&
                        (addressU_ == D3DTADDRESS_CLAMP || addressU_ == D3DTADDRESS_WRAP);
    if (!direct)
        return false;
    const double shift = linear_ ? 0.5 : 0.0;
    const double x = u * width_ - shift;
    const double dx = du * width_;
    const double y = v * height_ - shift;
    const double dy = dv * height_;
    // Texel positions stay well inside int (and their 1/65536 inside 64 bits) over the whole run.
    constexpr double Limit = 1073741824.0;
    const double span = static_cast<double>(n);
    if (!(std::fabs(x) < Limit && std::fabs(y) < Limit && std::fabs(x + dx * span) < Limit &&
          std::fabs(y + dy * span) < Limit))
        return false;
    const auto fixed = [](double value) { return std::llround(value * 65536.0); };
    const std::int64_t fx = fixed(x), fdx = fixed(dx), fy = fixed(y), fdy = fixed(dy);
    if (CopyRun(fx, fdx, fy, fdy, n, out))
        return true;
    // A run whose texels (and their right and lower neighbours) all lie inside needs no address mode.
    const std::int64_t lastX = fx + fdx * (n - 1);
    const std::int64_t lastY = fy + fdy * (n - 1);
    const std::int64_t insideX = std::int64_t{width_ - 1} << 16;
    const std::int64_t insideY = std::int64_t{height_ - 1} << 16;
    if (std::min(fx, lastX) >= 0 && std::max(fx, lastX) + 128 < insideX && std::min(fy, lastY) >= 0 &&
        std::max(fy, lastY) + 128 < insideY)
        linear_ ? SampleArgbRun<true, InsideAddress>(fx, fdx, fy, fdy, n, out)
                : SampleArgbRun<false, InsideAddress>(fx, fdx, fy, fdy, n, out);
    else if (addressU_ == D3DTADDRESS_CLAMP)
        linear_ ? SampleArgbRun<true, D3DTADDRESS_CLAMP>(fx, fdx, fy, fdy, n, out)
                : SampleArgbRun<false, D3DTADDRESS_CLAMP>(fx, fdx, fy, fdy, n, out);
    else
        linear_ ? SampleArgbRun<true, D3DTADDRESS_WRAP>(fx, fdx, fy, fdy, n, out)
                : SampleArgbRun<false, D3DTADDRESS_WRAP>(fx, fdx, fy, fdy, n, out);
    return true;
}

void TextureSampler::Sample(const float* u, const float* v, int n, std::uint32_t* out) {
    const bool direct = (reader_ == Reader::Argb || reader_ == Reader::Xrgb) && addressU_ == addressV_;
    if (direct && addressU_ == D3DTADDRESS_CLAMP)
        return linear_ ? SampleArgb<true, D3DTADDRESS_CLAMP>(u, v, n, out)
                       : SampleArgb<false, D3DTADDRESS_CLAMP>(u, v, n, out);
    if (direct && addressU_ == D3DTADDRESS_WRAP)
        return linear_ ? SampleArgb<true, D3DTADDRESS_WRAP>(u, v, n, out)
                       : SampleArgb<false, D3DTADDRESS_WRAP>(u, v, n, out);
    return linear_ ? SampleAny<true>(u, v, n, out) : SampleAny<false>(u, v, n, out);
}

} // namespace Engine::Render::DX9::D3D9
