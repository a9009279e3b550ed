/*
 * Turns an indexed draw into a flat list of vertices, doing as little work per draw as it can.
 * Prepare picks the route: it empties the list, records a quad list for later, reuses the last
 * expansion when the source bytes still match, or expands anew. Expand chooses a loop by the
 * arrays present and whether the indices are known to be in range. Vertices runs an expansion that
 * was put off, and ExpandForPasses builds a second list from its result, so it must be given the
 * same geometry that Prepare or Expand last had.
 */
#include "render/dx9/world/GeometryBatch.h"

#include "render/scene/PackedColor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace Engine::Render::DX9 {

namespace {

// A view into the caller's arrays that owns nothing. A missing array is 0 bytes, so its data
// pointer is never read.
struct SourceRange {
    const void* data;
    std::size_t bytes;
};

// The six source ranges in a fixed order: positions, normals, uvs, position indices, uv indices, colours.
std::array<SourceRange, 6> BatchRanges(const GeometryDescription& g, const VertexColourSource& c) {
    // Widened before the multiplications, so a large 32-bit vertex count cannot wrap the byte
    // sizes.
    const std::size_t vertices = g.vertexCount;
    // Shared uv indices would repeat the position indices, so they count as an absent range.
    const bool uvIndicesUsed = g.uvIndices && !g.uvsShareIndices;
    return {{
        {g.positions, g.positions ? vertices * 12 : 0},
        {g.normals, g.normals ? vertices * 12 : 0},
        {g.uvs, g.uvs ? std::size_t{g.uvCount} * 8 : 0},
        {g.positionIndices ? g.positionIndices + g.firstIndex : nullptr,
         g.positionIndices ? g.indexCount * 2 : 0},
        {uvIndicesUsed ? g.uvIndices + g.firstIndex : nullptr, uvIndicesUsed ? g.indexCount * 2 : 0},
        {c.colours, c.colours ? std::size_t{std::min(g.vertexCount, c.count)} * 4 : 0},
    }};
}

} // namespace

// The steps run in a fixed order, and only array colours take the red and blue exchange; the
// default does not. The XOR leaves alpha alone and the override comes last. With no array, default
// 0xFF102030, xorHalf on and alpha 0x40 overriding, the colour goes to 0xFF90A0B0 and then
// 0x4090A0B0.
std::uint32_t VertexColourSource::ColourAt(std::uint32_t index) const {
    std::uint32_t c = defaultColour;
    if (colours && index < count) {
        c = colours[index];
        if (order == 1)
            c = SwapRedBlue(c);
    }
    if (xorHalf)
        c ^= 0x808080u;
    if (alphaOverride)
        c = (c & 0x00FFFFFFu) | std::uint32_t{alpha} << 24;
    return c;
}

// Prepare weighs this sum against the size of the expanded list to decide whether keeping a copy
// pays.
std::size_t GeometryBatch::SourceBytes(const GeometryDescription& geometry,
                                       const VertexColourSource& colours) {
    std::size_t total = 0;
    for (const SourceRange& range : BatchRanges(geometry, colours))
        total += range.bytes;
    return total;
}

// The kept copy describes what vertices_ holds now. Each path here that empties or rewrites
// vertices_ therefore clears copyValid_ first; otherwise a later match would return Ready with the
// wrong list.
std::uint8_t GeometryBatch::Prepare(bool enabled, const GeometryDescription& geometry,
                                    const VertexColourSource& colours) {
    scratch_.clear();
    colourScratch_.clear();
    quadListRecorded_ = false;
    expansionPending_ = false;
    if (!enabled) {
        copyValid_ = false;
        vertices_.clear();
        return Ready;
    }
    if (!geometry.positions || !geometry.positionIndices || geometry.indexCount < 3) {
        copyValid_ = false;
        vertices_.clear();
        return Nothing;
    }
    const std::uint64_t quads = quads_.quadCount;
    // The counts must fit the registered quads exactly: 100 quads need 600 indices from index 0
    // and 400 vertices, with separate uv indices and no normals. Anything else is expanded as
    // ordinary geometry.
    if (quads != 0 && geometry.firstIndex == 0 && geometry.indexCount == 6 * quads &&
        geometry.vertexCount == 4 * quads && geometry.uvs && geometry.uvIndices &&
        !geometry.uvsShareIndices && !geometry.normals) {
        copyValid_ = false;
        vertices_.clear();
        // The descriptions are copied but the arrays behind their pointers are not, so those
        // arrays must stay alive and unchanged until the draw is done or Vertices has expanded
        // them.
        recordedGeometry_ = geometry;
        recordedColours_ = colours;
        recordedQuads_ = quads_;
        quadListRecorded_ = true;
        expansionPending_ = true;
        return Ready;
    }
    // Comparing and copying the source is worth it only when it is no larger than the output. Four
    // vertices with normals, shared-index uvs and colours, drawn with 6 indices, are 48 + 48 + 32
    // + 12 + 16 = 156 bytes against 216, so they are kept. Three indices into 100 positions are at
    // least 1200 bytes against 108, so they are expanded each time.
    if (!cacheEnabled_ || SourceBytes(geometry, colours) > geometry.indexCount * sizeof(BatchVertex)) {
        copyValid_ = false;
        return Expand(geometry, colours) ? Ready : Nothing;
    }
    if (copyValid_ && MatchesCopy(geometry, colours))
        return Ready;
    // Expand is about to overwrite the list the copy describes. If it yields too few vertices no
    // copy is stored, and the same draw is expanded again next time.
    copyValid_ = false;
    const bool expanded = Expand(geometry, colours);
    if (expanded)
        StoreCopy(geometry, colours);
    return expanded ? Ready : Nothing;
}

// Compares contents, not addresses: the same data at another pointer or first index still matches,
// and data edited in place does not. The cheap counts and colour options go first, and alpha
// matters only while it is overriding.
bool GeometryBatch::MatchesCopy(const GeometryDescription& g, const VertexColourSource& c) const {
    const GeometryDescription& o = copyGeometry_;
    const VertexColourSource& oc = copyColourSource_;
    if (g.indexCount != o.indexCount || g.vertexCount != o.vertexCount || g.uvCount != o.uvCount ||
        g.uvsShareIndices != o.uvsShareIndices || c.count != oc.count || c.order != oc.order ||
        c.defaultColour != oc.defaultColour || c.xorHalf != oc.xorHalf ||
        c.alphaOverride != oc.alphaOverride || (c.alphaOverride && c.alpha != oc.alpha))
        return false;
    const std::array<const std::vector<std::uint8_t>*, 6> copies = {
        &copyPositions_, &copyNormals_, &copyUvs_, &copyPositionIndices_, &copyUvIndices_, &copyColours_};
    const auto ranges = BatchRanges(g, c);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // The size test also catches an array that has appeared or gone since the copy, as a
        // missing one has 0 bytes. It must come before memcmp, which reads that many bytes from
        // both sides.
        if (copies[i]->size() != ranges[i].bytes)
            return false;
        if (ranges[i].bytes != 0 && std::memcmp(copies[i]->data(), ranges[i].data, ranges[i].bytes) != 0)
            return false;
    }
    return true;
}

// Call only after a successful Expand of the same arguments. The saved description still carries
// the caller's pointers, but MatchesCopy reads only its counts and flag, so they may dangle.
void GeometryBatch::StoreCopy(const GeometryDescription& g, const VertexColourSource& c) {
    const std::array<std::vector<std::uint8_t>*, 6> copies = {
        &copyPositions_, &copyNormals_, &copyUvs_, &copyPositionIndices_, &copyUvIndices_, &copyColours_};
    const auto ranges = BatchRanges(g, c);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        copies[i]->resize(ranges[i].bytes);
        if (ranges[i].bytes != 0)
            std::memcpy(copies[i]->data(), ranges[i].data, ranges[i].bytes);
    }
    copyGeometry_ = g;
    copyColourSource_ = c;
    copyValid_ = true;
}

namespace {

// The expansion loop with the per-draw choices made once: normals present, uvs read through their own
// indices, colours taken straight from the array.
template <bool Normals, bool OwnUvIndices, bool PlainColours>
std::size_t ExpandInto(BatchVertex* __restrict out, const GeometryDescription& g,
                       const VertexColourSource& c) {
    const std::uint16_t* __restrict positionIndices = g.positionIndices + g.firstIndex;
    const std::uint16_t* __restrict uvIndices = OwnUvIndices ? g.uvIndices + g.firstIndex : nullptr;
    const float* __restrict positions = g.positions;
    const float* __restrict normals = g.normals;
    const float* __restrict uvs = g.uvs;
    const std::uint32_t* __restrict colours = c.colours;
    const std::uint32_t vertexCount = g.vertexCount;
    // With no uvs the count becomes 0, so the one range test below also covers the null array and
    // gives uv (0, 0).
    const std::uint32_t uvCount = uvs ? g.uvCount : 0;
    const std::uint32_t colourCount = c.count;
    const std::uint32_t defaultColour = c.defaultColour;
    const std::uint64_t count = g.indexCount;
    std::size_t written = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
        const std::uint32_t p = positionIndices[j];
        // A position index out of range writes no vertex, so the result can be shorter than the
        // index count. ExpandForPasses skips by the same test to stay in step with this list.
        if (p >= vertexCount) [[unlikely]]
            continue;
        BatchVertex& v = out[written++];
        std::memcpy(v.position, positions + 3 * std::size_t{p}, 12);
        if constexpr (Normals) {
            std::memcpy(v.normal, normals + 3 * std::size_t{p}, 12);
        } else {
            v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
        }
        if constexpr (PlainColours)
            v.colour = p < colourCount ? colours[p] : defaultColour;
        else
            v.colour = c.ColourAt(p);
        const std::uint32_t t = OwnUvIndices ? uvIndices[j] : p;
        if (t < uvCount) [[likely]] {
            std::memcpy(v.uv, uvs + 2 * std::size_t{t}, 8);
        } else {
            v.uv[0] = v.uv[1] = 0.0f;
        }
    }
    return written;
}

// Position and normal of vertex p. With 16-byte moves (p is not the last vertex of the arrays) each move
// also reads the next vertex's first float and writes it where the following store lands (the normal's
// first float, then the colour), so the vertex ends as with 12-byte moves, in fewer stores.
template <bool Normals, std::size_t Bytes>
void MovePositionAndNormal(BatchVertex& v, const float* positions, const float* normals, std::size_t p) {
    // Four zeros rather than three, because the 16-byte move reads one float beyond the normal.
    static constexpr float NoNormal[4] = {};
    auto* bytes = reinterpret_cast<unsigned char*>(&v);
    // The order matters: a 16-byte position move spills into normal[0] and a 16-byte normal move
    // spills into the colour, so the normal is stored after the position and the caller stores the
    // colour last.
    std::memcpy(bytes + offsetof(BatchVertex, position), positions + 3 * p, Bytes);
    if constexpr (Normals)
        std::memcpy(bytes + offsetof(BatchVertex, normal), normals + 3 * p, Bytes);
    else
        std::memcpy(bytes + offsetof(BatchVertex, normal), NoNormal, Bytes);
}

// The loop for geometry already known to be in range: every position index below the vertex count,
// every uv index below the uv count and a plain colour array covering every vertex. Then no vertex is
// skipped and none takes a default, so it writes what ExpandInto writes, one vertex per index, without
// the per-vertex checks. Kept out of line: inlined beside the other loops, its array pointers no longer
// all fit in registers and are reloaded every vertex.
template <bool Normals, bool OwnUvIndices>
[[gnu::noinline]] void ExpandInRange(BatchVertex* __restrict out, const GeometryDescription& g,
                                     const VertexColourSource& c) {
    const std::uint16_t* positionIndices = g.positionIndices + g.firstIndex;
    const std::uint16_t* uvIndices = OwnUvIndices ? g.uvIndices + g.firstIndex : positionIndices;
    // The last vertex has no successor to read into. With 4 vertices the array has 12 floats;
    // vertex 3 starts at float 9, and a 16-byte read would touch float 12, past the end. The count
    // is at least 1 here, since some index was found below it.
    const std::size_t lastVertex = g.vertexCount - 1;
    for (std::uint64_t j = 0; j < g.indexCount; ++j) {
        const std::size_t p = positionIndices[j];
        const std::size_t t = uvIndices[j];
        BatchVertex& v = out[j];
        if (p != lastVertex) [[likely]]
            MovePositionAndNormal<Normals, 16>(v, g.positions, g.normals, p);
        else
            MovePositionAndNormal<Normals, 12>(v, g.positions, g.normals, p);
        v.colour = c.colours[p];
        std::memcpy(v.uv, g.uvs + 2 * t, 8);
    }
}

// The largest index of a range (0 for none); a plain loop the compiler vectorises.
std::uint32_t LargestIndex(const std::uint16_t* indices, std::uint64_t count) {
    std::uint16_t largest = 0;
    for (std::uint64_t j = 0; j < count; ++j)
        largest = std::max(largest, indices[j]);
    return largest;
}

// True when ColourAt would return the array entry unchanged for an index inside the array, so a
// loop may read the array directly.
bool ColoursArePlain(const VertexColourSource& c) {
    return c.colours && c.order != 1 && !c.xorHalf && !c.alphaOverride;
}

// Whether ExpandInRange gives the same list as ExpandInto for this draw.
bool ExpansionInRange(const GeometryDescription& g, const VertexColourSource& c, bool ownUvIndices) {
    if (!g.uvs || !ColoursArePlain(c) || c.count < g.vertexCount)
        return false;
    const std::uint16_t* positionIndices = g.positionIndices + g.firstIndex;
    const std::uint32_t largestPosition = LargestIndex(positionIndices, g.indexCount);
    // When the indices are shared, each position index also selects the uv, so the same maximum is
    // tested against both counts.
    const std::uint32_t largestUv =
        ownUvIndices ? LargestIndex(g.uvIndices + g.firstIndex, g.indexCount) : largestPosition;
    return largestPosition < g.vertexCount && largestUv < g.uvCount;
}

// Scans the indices once up front to earn the loop without checks; if any index, uv or colour
// could fall outside, the checked loop runs instead.
template <bool Normals, bool OwnUvIndices>
std::size_t ExpandWithColours(BatchVertex* out, const GeometryDescription& g, const VertexColourSource& c) {
    if (ExpansionInRange(g, c, OwnUvIndices)) {
        ExpandInRange<Normals, OwnUvIndices>(out, g, c);
        return g.indexCount;
    }
    return ColoursArePlain(c) ? ExpandInto<Normals, OwnUvIndices, true>(out, g, c)
                              : ExpandInto<Normals, OwnUvIndices, false>(out, g, c);
}

} // namespace

// The loops write through a raw pointer, so the list is first grown to one vertex per index, the
// most they can write, and then cut to what was written. On false it may still hold one or two
// vertices.
bool GeometryBatch::Expand(const GeometryDescription& g, const VertexColourSource& c) {
    expansionPending_ = false;
    if (vertices_.size() < g.indexCount)
        vertices_.resize(g.indexCount);
    const bool ownUvIndices = g.uvIndices && !g.uvsShareIndices;
    BatchVertex* out = vertices_.data();
    std::size_t written = 0;
    if (g.normals)
        written = ownUvIndices ? ExpandWithColours<true, true>(out, g, c)
                               : ExpandWithColours<true, false>(out, g, c);
    else
        written = ownUvIndices ? ExpandWithColours<false, true>(out, g, c)
                               : ExpandWithColours<false, false>(out, g, c);
    vertices_.resize(written);
    return written > 2;
}

// The reference is to the batch's own list, so the next Prepare or Expand changes what it shows.
const std::vector<BatchVertex>& GeometryBatch::Vertices() {
    if (expansionPending_)
        Expand(recordedGeometry_, recordedColours_);
    return vertices_;
}

void GeometryBatch::ExpandForPasses(const GeometryDescription& g, const float* uvTransform) {
    const std::vector<BatchVertex>& expanded = Vertices();
    passes_.clear();
    passes_.reserve(g.indexCount);
    std::size_t k = 0;
    // k advances only for indices that pass the range test, which pairs each one with its expanded
    // vertex; the bound on k stops the loop if the list is shorter.
    for (std::uint64_t j = 0; j < g.indexCount && k < expanded.size(); ++j) {
        const std::uint32_t p = g.positionIndices[g.firstIndex + j];
        if (p >= g.vertexCount)
            continue;
        const BatchVertex& e = expanded[k++];
        BatchVertex v{};
        std::memcpy(v.position, g.positions + 3 * std::size_t{p}, 12);
        if (g.normals)
            std::memcpy(v.normal, g.normals + 3 * std::size_t{p}, 12);
        v.colour = e.colour;
        v.uv[0] = e.uv[0];
        v.uv[1] = e.uv[1];
        if (uvTransform) {
            // With m = (2, 0, 0, 2, 0.5, 0), uv (0.25, 0.5) becomes (0.5 + 0 + 0.5, 0 + 1 + 0) =
            // (1, 1). Both lines read e.uv, so the new u does not leak into v.
            const float* m = uvTransform;
            v.uv[0] = m[0] * e.uv[0] + m[2] * e.uv[1] + m[4];
            v.uv[1] = m[1] * e.uv[0] + m[3] * e.uv[1] + m[5];
        }
        passes_.push_back(v);
    }
}

} // namespace Engine::Render::DX9
