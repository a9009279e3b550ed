/*
 * Scales a texture's top level to another size by one of two routes. Resize first turns the source
 * into a tightly packed plane, either palette indexes or 32-bit pixels. If all four sides are
 * powers of two, the plane is halved and doubled until it fits; otherwise its pixels are averaged
 * by the area each target pixel covers. Indexes become colours after the halving and doubling but
 * before the averaging. The work happens in local planes, and the caller's output is written only
 * after the last check has passed.
 */
#include "resources/textures/Resize.h"

#include <cstring>
#include <span>

namespace Engine::Resource::Textures {
namespace {

constexpr std::uint32_t MaxPowerOfTwoSide = 1u << 30;

// A power of two has a single bit set, which n & (n - 1) clears: 64 & 63 is 0, while 96 & 95
// leaves 64.
bool IsPowerOfTwoSide(std::uint32_t n) {
    return n != 0 && n <= MaxPowerOfTwoSide && (n & (n - 1)) == 0;
}

// A plane of one value per pixel (an index byte or a 32-bit pixel), resized by dropping and repeating
// columns and rows.
template <class T> struct Plane {
    // Rows follow each other without padding, and each resizing step keeps values.size() equal to
    // width times height.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<T> values;
};

// Works in place: a target position never lies beyond the pair being read, so no unread value is
// overwritten. The old width must stay in p.width until the loop ends, since it locates the source
// rows.
template <class T, class Merge> void HalveColumns(Plane<T>& p, Merge merge) {
    const std::uint32_t w = p.width / 2;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const T* row = p.values.data() + static_cast<std::size_t>(y) * p.width;
        T* target = p.values.data() + static_cast<std::size_t>(y) * w;
        for (std::uint32_t x = 0; x < w; ++x)
            target[x] = merge(row[2 * x], row[2 * x + 1]);
    }
    p.width = w;
    p.values.resize(static_cast<std::size_t>(w) * p.height);
}

// In place as well: row y is built from rows 2y and 2y + 1, which are not needed again after that.
template <class T, class Merge> void HalveRows(Plane<T>& p, Merge merge) {
    const std::uint32_t h = p.height / 2;
    for (std::uint32_t y = 0; y < h; ++y) {
        const T* first = p.values.data() + static_cast<std::size_t>(2 * y) * p.width;
        const T* second = first + p.width;
        T* target = p.values.data() + static_cast<std::size_t>(y) * p.width;
        for (std::uint32_t x = 0; x < p.width; ++x)
            target[x] = merge(first[x], second[x]);
    }
    p.height = h;
    p.values.resize(static_cast<std::size_t>(p.width) * h);
}

// Needs a new buffer, as writing pairs in place would overwrite values not yet read. Without row
// padding, one pass over all the values covers every row.
template <class T> void DoubleColumns(Plane<T>& p) {
    const std::uint32_t w = p.width * 2;
    std::vector<T> values(static_cast<std::size_t>(w) * p.height);
    T* target = values.data();
    const T* source = p.values.data();
    for (std::size_t i = 0, count = p.values.size(); i < count; ++i, target += 2)
        target[0] = target[1] = source[i];
    p.values = std::move(values);
    p.width = w;
}

template <class T> void DoubleRows(Plane<T>& p) {
    std::vector<T> values(p.values.size() * 2);
    for (std::uint32_t y = 0; y < p.height * 2; ++y)
        std::memcpy(values.data() + static_cast<std::size_t>(y) * p.width,
                    p.values.data() + static_cast<std::size_t>(y / 2) * p.width, p.width * sizeof(T));
    p.values = std::move(values);
    p.height *= 2;
}

// The loops meet the target exactly only when all sides are powers of two; 3 doubled towards 8
// would end at 12. Shrinking first keeps the plane small: 64x16 to 16x64 passes through 16x16.
template <class T, class Merge>
void ResizeByPowers(Plane<T>& p, std::uint32_t w, std::uint32_t h, Merge merge) {
    while (p.width > w)
        HalveColumns(p, merge);
    while (p.height > h)
        HalveRows(p, merge);
    while (p.width < w)
        DoubleColumns(p);
    while (p.height < h)
        DoubleRows(p);
}

// Averages four bytes at once. The mask removes the bit shifted in from the neighbouring byte, and
// the lowest bit too, so a byte's sum is at most 126 + 126 and can't carry. Two bytes of 255
// therefore give 252.
std::uint32_t AveragePixels(std::uint32_t a, std::uint32_t b) {
    return ((a >> 1) & 0x7E7E7E7E) + ((b >> 1) & 0x7E7E7E7E);
}

// An index is a position in the colour table, so the mean of two could name an unrelated colour;
// the second one is dropped instead.
std::uint8_t KeepFirstIndex(std::uint8_t a, std::uint8_t) {
    return a;
}

// The source pixels and their weights (in 1/256) that one target position covers along an axis.
struct Span {
    // Both ends are inclusive; pixels strictly between them count in full, as 256.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t firstWeight = 0;
    std::uint32_t lastWeight = 0;
};

// Positions are in 1/256 pixel. For source 3 and target 2 the step is 384: the first span runs
// from 0 to 384 and takes pixel 0 with weight 256 and pixel 1 with 128. The caller divides by the
// step, so target must not exceed 256 times source.
std::vector<Span> AreaSpans(std::uint32_t source, std::uint32_t target, std::uint64_t& step) {
    step = static_cast<std::uint64_t>(source) * 256 / target;
    std::vector<Span> spans(target);
    for (std::uint32_t j = 0; j < target; ++j) {
        const std::uint64_t begin = j * step;
        // The last span ends one unit before the source's edge. For source 3 that is 767, still in
        // pixel 2, whereas 768 would name pixel 3, outside the plane.
        const std::uint64_t end =
            j + 1 == target ? static_cast<std::uint64_t>(source) * 256 - 1 : begin + step;
        Span& s = spans[j];
        s.first = static_cast<std::uint32_t>(begin >> 8);
        s.last = static_cast<std::uint32_t>(end >> 8);
        if (s.first == s.last) {
            s.firstWeight = static_cast<std::uint32_t>((end & 0xFF) - (begin & 0xFF));
            s.lastWeight = 0;
        } else {
            s.firstWeight = 256 - static_cast<std::uint32_t>(begin & 0xFF);
            s.lastWeight = static_cast<std::uint32_t>(end & 0xFF);
        }
    }
    return spans;
}

// The first pixel is tested first because a span within one pixel has its whole weight in
// firstWeight and 0 in lastWeight.
std::uint32_t SpanWeight(const Span& s, std::uint32_t i) {
    if (i == s.first)
        return s.firstWeight;
    return i == s.last ? s.lastWeight : 256;
}

void ResampleByArea(const Plane<std::uint32_t>& p, std::uint32_t w, std::uint32_t h, std::uint8_t* out) {
    std::uint64_t stepX = 0;
    std::uint64_t stepY = 0;
    const std::vector<Span> columns = AreaSpans(p.width, w, stepX);
    const std::vector<Span> rows = AreaSpans(p.height, h, stepY);
    const std::uint64_t divisor = stepX * stepY;
    for (std::uint32_t ty = 0; ty < h; ++ty) {
        const Span& row = rows[ty];
        for (std::uint32_t tx = 0; tx < w; ++tx, out += 4) {
            const Span& column = columns[tx];
            std::uint64_t sums[4] = {};
            for (std::uint32_t y = row.first; y <= row.last; ++y) {
                const std::uint64_t wy = SpanWeight(row, y);
                // A span that ends exactly on a pixel boundary names the next row with weight 0,
                // so that row can be skipped.
                if (wy == 0)
                    continue;
                const std::uint32_t* line = p.values.data() + static_cast<std::size_t>(y) * p.width;
                for (std::uint32_t x = column.first; x <= column.last; ++x) {
                    // Row and column weights multiply to the covered area of the pixel, up to 256
                    // * 256 for one fully inside.
                    const std::uint64_t weight = wy * SpanWeight(column, x);
                    const std::uint32_t pixel = line[x];
                    for (int c = 0; c < 4; ++c)
                        sums[c] += weight * ((pixel >> (8 * c)) & 0xFF);
                }
            }
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>(sums[c] / divisor);
        }
    }
}

// Writes the lowest byte first, the same order ResampleByArea uses for its output.
void StorePixels(const std::vector<std::uint32_t>& pixels, std::vector<std::uint8_t>& out) {
    out.resize(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t v = pixels[i];
        out[4 * i] = static_cast<std::uint8_t>(v);
        out[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        out[4 * i + 2] = static_cast<std::uint8_t>(v >> 16);
        out[4 * i + 3] = static_cast<std::uint8_t>(v >> 24);
    }
}

// Packed indexes hold the first of each pair in the high four bits: 0x3A gives 3, then 10. Rows
// are not aligned to bytes, so 3x3 indexes take 5 bytes and the second row begins mid-byte.
bool UnpackIndices(const Texture& s, Plane<std::uint8_t>& plane) {
    const std::uint64_t count = static_cast<std::uint64_t>(s.width) * s.height;
    const bool packed = s.savedIndexKind == PixelsIndex4;
    const std::uint64_t bytes = packed ? (count + 1) / 2 : count;
    if (s.indexCopy.size() < bytes || s.colourTable.empty())
        return false;
    plane.width = s.width;
    plane.height = s.height;
    plane.values.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < plane.values.size(); ++i) {
        if (packed) {
            const std::uint8_t pair = s.indexCopy[i / 2];
            plane.values[i] = (i & 1) ? (pair & 0x0F) : (pair >> 4);
        } else {
            plane.values[i] = s.indexCopy[i];
        }
    }
    return true;
}

// On failure out is left partly filled, which is harmless to Resize's caller because it is a local
// plane there.
bool ExpandThroughTable(const Texture& s, const Plane<std::uint8_t>& indices, Plane<std::uint32_t>& out) {
    out.width = indices.width;
    out.height = indices.height;
    out.values.resize(indices.values.size());
    for (std::size_t i = 0; i < indices.values.size(); ++i) {
        if (indices.values[i] >= s.colourTable.size())
            return false;
        out.values[i] = s.colourTable[indices.values[i]];
    }
    return true;
}

bool ColourPlane(const Texture& s, Plane<std::uint32_t>& plane) {
    const std::uint64_t count = static_cast<std::uint64_t>(s.width) * s.height;
    // More pixel data than the top level needs is accepted; only the first width x height pixels
    // are copied.
    if (s.bitDepth != 32 || s.pixels.size() / 4 < count)
        return false;
    plane.width = s.width;
    plane.height = s.height;
    plane.values.resize(static_cast<std::size_t>(count));
    std::memcpy(plane.values.data(), s.pixels.data(), plane.values.size() * 4);
    return true;
}

} // namespace

bool Resize(const Texture& s, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& out) {
    if (s.width == 0 || s.height == 0 || w == 0 || h == 0 || w > MaxResizeSide || h > MaxResizeSide)
        return false;
    // One side that is not a power of two sends both axes to the area route, as with 64x64 to
    // 48x64.
    const bool powers =
        IsPowerOfTwoSide(s.width) && IsPowerOfTwoSide(s.height) && IsPowerOfTwoSide(w) && IsPowerOfTwoSide(h);
    Plane<std::uint32_t> colours;
    if (s.savedIndexKind == PixelsIndex8 || s.savedIndexKind == PixelsIndex4) {
        Plane<std::uint8_t> indices;
        if (!UnpackIndices(s, indices))
            return false;
        if (powers)
            ResizeByPowers(indices, w, h, KeepFirstIndex);
        // Only the indexes that survive the halving are checked here, so one past the table that
        // was dropped before does not make the call fail.
        if (!ExpandThroughTable(s, indices, colours))
            return false;
    } else if (!ColourPlane(s, colours)) {
        return false;
    } else if (powers) {
        ResizeByPowers(colours, w, h, AveragePixels);
    }
    if (powers) {
        StorePixels(colours.values, out);
        return true;
    }
    // A target more than 256 times the source's side has no whole 1/256 step per pixel.
    if (static_cast<std::uint64_t>(colours.width) * 256 < w ||
        static_cast<std::uint64_t>(colours.height) * 256 < h)
        return false;
    std::vector<std::uint8_t> resampled(static_cast<std::size_t>(w) * h * 4);
    ResampleByArea(colours, w, h, resampled.data());
    out = std::move(resampled);
    return true;
}

} // namespace Engine::Resource::Textures
