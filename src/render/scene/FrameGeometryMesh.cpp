#include "render/scene/FrameGeometryMesh.h"

#include "render/scene/PackedColor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace Engine::Render {
namespace {

// The state of each vertex of the mesh being appended, one entry per vertex (its storage only grows):
// UnsplitVertex when every corner on it names its own UV index (such a corner never writes a vertex, so it
// is answered without looking further), PendingSplit for a vertex some corner names another UV index for,
// until its first use, then the UV index that first use kept.
constexpr std::uint32_t UnsplitVertex = 0xFFFFFFFFu;
constexpr std::uint32_t PendingSplit = 0xFFFFFFFEu;
std::vector<std::uint32_t> uvIndexScratch;
// The corners of the mesh being appended that name another UV index than their vertex's, in order.
std::vector<std::uint32_t> splitCornerScratch;

// Corners looked at together when finding the few that need their vertex's state: a block's test is a
// few vector instructions.
constexpr std::size_t CornerBlock = 16;

// Two empty bone slots (-1, -1) as one 32-bit half.
constexpr std::uint32_t NoBonePair = 0xFFFFFFFFu;
std::uint32_t Bits(std::uint32_t u) {
    return u;
}
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
// A 64-bit word of two 32-bit fields, the first at the lower address.
static_assert(std::endian::native == std::endian::little);
template <typename A, typename B> std::uint64_t Word(A first, B second) {
    return Bits(first) | std::uint64_t{Bits(second)} << 32;
}
// Two consecutive floats as one word.
std::uint64_t Words(const float* f) {
    std::uint64_t w;
    std::memcpy(&w, f, sizeof w);
    return w;
}
static_assert(sizeof(std::uint64_t[8]) == sizeof(SceneVertex));

// Texture coordinate uv of the table, (0, 0) past its end.
void SetMeshUv(SceneVertex& out, const NodeGeometry& g, std::uint32_t uv) {
    if (2 * std::size_t{uv} + 1 < g.uvs.size()) {
        out.uv[0] = g.uvs[2 * uv];
        out.uv[1] = g.uvs[2 * uv + 1];
    } else {
        out.uv[0] = out.uv[1] = 0.0f;
    }
}

void FillMeshVertex(SceneVertex& out, const NodeGeometry& g, std::uint32_t v) {
    out.position[0] = g.positions[3 * v];
    out.position[1] = g.positions[3 * v + 1];
    out.position[2] = g.positions[3 * v + 2];
    SetMeshUv(out, g, v);
    std::uint32_t colour = NeutralSceneColour;
    if (v < g.colours.size())
        colour = g.flag ? g.colours[v] : SwapRedBlue(g.colours[v]);
    out.colour = colour;
    if (3 * std::size_t{v} + 2 < g.normals.size()) {
        out.normal[0] = g.normals[3 * v];
        out.normal[1] = g.normals[3 * v + 1];
        out.normal[2] = g.normals[3 * v + 2];
    } else {
        out.normal[0] = out.normal[1] = out.normal[2] = 0.0f;
    }
    out.secondColour = colour;
    out.thirdColour = colour ^ 0x808080u;
    out.skin = SkinInfluences{};
}

// The corners of AppendMesh that write a vertex: the first use of a vertex whose UV index differs from
// its own index (rewritten in place), or a use with another UV index than the kept one (a copy appended).
[[gnu::noinline]] std::uint32_t RareUvCorner(SceneFrame& frame, const NodeGeometry& geometry, std::uint32_t base,
                                             std::uint32_t v, std::uint32_t u, bool firstUse) {
    if (firstUse) {
        SetMeshUv(frame.vertices[base + v], geometry, u);
        return base + v;
    }
    SceneVertex copy = frame.vertices[base + v];
    SetMeshUv(copy, geometry, u);
    frame.vertices.push_back(copy);
    return static_cast<std::uint32_t>(frame.vertices.size() - 1);
}

// The vertices of a mesh whose lists are all complete, as a random-access range: vector::insert writes
// each one straight into its place, once (a resize first writes every vertex with its defaults, and
// emplace_back stores the defaults and the list's end for each).
class CompleteMeshVertices {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = SceneVertex;
    using difference_type = std::ptrdiff_t;
    using pointer = const SceneVertex*;
    using reference = SceneVertex;

    CompleteMeshVertices(const NodeGeometry& geometry, std::uint32_t v)
        : positions_(geometry.positions.data()), uvs_(geometry.uvs.data()), normals_(geometry.normals.data()),
          colours_(geometry.colours.data()), swapMask_(geometry.flag ? 0u : 0xFFu), v_(v) {}

    SceneVertex operator*() const {
        const float* p = positions_ + 3 * std::size_t{v_};
        const float* t = uvs_ + 2 * std::size_t{v_};
        const float* nr = normals_ + 3 * std::size_t{v_};
        // Red and blue exchanged by XOR with their difference, which the mask keeps only when the colours
        // are not in the renderers' order yet (SwapRedBlue's result without a branch per vertex).
        const std::uint32_t c = colours_[v_];
        const std::uint32_t colour = c ^ (((c ^ (c >> 16)) & swapMask_) * 0x10001u);
        // The vertex as eight 64-bit words of its fields' bits, made with integer moves and shifts; the
        // skin is its defaults: no bones (-1), no weights.
        const std::uint64_t words[8] = {
            Words(p),
            Word(p[2], t[0]),
            Word(t[1], colour),
            Words(nr),
            Word(nr[2], colour),
            Word(colour ^ 0x808080u, NoBonePair),
            Word(NoBonePair, 0u),
            0,
        };
        return std::bit_cast<SceneVertex>(words);
    }
    // The steps and distances vector::insert takes.
    CompleteMeshVertices& operator++() {
        ++v_;
        return *this;
    }
    CompleteMeshVertices operator++(int) {
        CompleteMeshVertices before = *this;
        ++v_;
        return before;
    }
    CompleteMeshVertices& operator--() {
        --v_;
        return *this;
    }
    CompleteMeshVertices& operator+=(difference_type d) {
        v_ = static_cast<std::uint32_t>(v_ + d);
        return *this;
    }
    friend difference_type operator-(const CompleteMeshVertices& a, const CompleteMeshVertices& b) {
        return static_cast<difference_type>(a.v_) - static_cast<difference_type>(b.v_);
    }
    friend bool operator==(const CompleteMeshVertices& a, const CompleteMeshVertices& b) { return a.v_ == b.v_; }

private:
    const float* positions_;
    const float* uvs_;
    const float* normals_;
    const std::uint32_t* colours_;
    std::uint32_t swapMask_;
    std::uint32_t v_;
};

// The UV index of corner `at`: its own vertex index past the end of the UV index list.
std::uint32_t CornerUvIndex(const NodeGeometry& geometry, std::size_t at, std::uint32_t v) {
    return at < geometry.uvIndices.size() ? geometry.uvIndices[at] : v;
}

// Marks PendingSplit the vertices (below n) of the corners first .. first + count - 1 whose UV index is
// not their own, and lists those corners.
void MarkSplitCorners(const std::uint16_t* indices, const std::uint16_t* uvIndices, std::size_t first,
                      std::size_t count, std::uint32_t n) {
    for (std::size_t i = first; i < first + count; ++i)
        if (indices[i] != uvIndices[i] && indices[i] < n) {
            uvIndexScratch[indices[i]] = PendingSplit;
            splitCornerScratch.push_back(static_cast<std::uint32_t>(i));
        }
}

// Sets the state of the mesh's n vertices over its first `corners` corners and lists the corners that
// name another UV index than their vertex's; true when there is any. Marking the vertex of a skipped
// triangle's corner as well is harmless: the long way answers the same as the short one for a vertex
// whose corners all name their own UV index.
bool MarkSplitVertices(const NodeGeometry& geometry, std::size_t corners, std::uint32_t n) {
    uvIndexScratch.assign(n, UnsplitVertex);
    splitCornerScratch.clear();
    const std::uint16_t* indices = geometry.indices.data();
    const std::uint16_t* uvIndices = geometry.uvIndices.data();
    const std::size_t count = std::min(corners, geometry.uvIndices.size());
    std::size_t i = 0;
    for (; i + CornerBlock <= count; i += CornerBlock) {
        unsigned differ = 0;
        for (std::size_t j = i; j < i + CornerBlock; ++j)
            differ |= static_cast<unsigned>(indices[j] ^ uvIndices[j]);
        if (differ != 0)
            MarkSplitCorners(indices, uvIndices, i, CornerBlock, n);
    }
    MarkSplitCorners(indices, uvIndices, i, count - i, n);
    return !splitCornerScratch.empty();
}

// True when one of the corners before `end` is on vertex v, looking back from end; each corner looked at
// takes one from the budget, and none is looked at once it is spent.
bool UsedBefore(const std::uint16_t* indices, std::size_t end, std::uint32_t v, std::size_t& budget) {
    for (std::size_t j = end; j > 0 && budget > 0; --budget)
        if (indices[--j] == v)
            return true;
    return false;
}

// Every triangle drawn: true when the first use of each marked vertex names the vertex's own UV index,
// each then keeping its own (set here). Every corner before a vertex's first listed corner names its own
// index, so any earlier corner on it is such a first use; meshes reuse a vertex soon after, so looking
// back finds it in a few steps. False when a first use names another index, or when the look-back budget
// (one step per corner of the mesh) runs out; the states set so far hold either way.
bool FirstUsesKeepOwnUv(const std::uint16_t* indices, std::size_t corners) {
    std::size_t budget = corners;
    for (const std::uint32_t i : splitCornerScratch) {
        const std::uint32_t v = indices[i];
        if (uvIndexScratch[v] != PendingSplit)
            continue;
        if (!UsedBefore(indices, i, v, budget))
            return false;
        uvIndexScratch[v] = v;
    }
    return true;
}

// A corner on a marked vertex: the first use keeps its UV index (writing the coordinate when it is not the
// vertex's own), a later use with another UV index gets a copy of the vertex.
std::uint32_t SplitCorner(SceneFrame& frame, const NodeGeometry& geometry, std::uint32_t base, std::uint32_t v,
                          std::uint32_t u) {
    std::uint32_t& kept = uvIndexScratch[v];
    if (kept == PendingSplit) {
        kept = u;
        return u == v ? base + v : RareUvCorner(frame, geometry, base, v, u, true);
    }
    return kept == u ? base + v : RareUvCorner(frame, geometry, base, v, u, false);
}

// Corner i gives base + index i, its vertex's own; returns the largest index (0 for none).
std::uint16_t WriteOwnIndices(const std::uint16_t* indices, std::size_t count, std::uint32_t base, std::uint32_t* out) {
    std::uint16_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = base + indices[i];
        largest = std::max(largest, indices[i]);
    }
    return largest;
}

// The AND of the states of count corners' vertices: UnsplitVertex only when every one is unmarked (no
// other state has every bit set). Four indices come from one read and four ANDs run side by side, so that
// the table loads, not one chain of ANDs, set the pace; the order they are taken in does not matter.
std::uint32_t CornersState(const std::uint16_t* indices, std::size_t count, const std::uint32_t* state) {
    std::uint32_t all[4] = {UnsplitVertex, UnsplitVertex, UnsplitVertex, UnsplitVertex};
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        std::uint64_t four;
        std::memcpy(&four, indices + j, sizeof four);
        all[0] &= state[four & 0xFFFF];
        all[1] &= state[(four >> 16) & 0xFFFF];
        all[2] &= state[(four >> 32) & 0xFFFF];
        all[3] &= state[four >> 48];
    }
    for (; j < count; ++j)
        all[0] &= state[indices[j]];
    return all[0] & all[1] & all[2] & all[3];
}

// Every triangle drawn and each corner's own index written: the corners on marked vertices are answered
// again in corner order (the order their copies are appended in). Just the listed ones when every marked
// vertex keeps its own UV index; else every corner on a marked vertex, a block of corners all on unmarked
// vertices passed over whole.
void ResolveEveryCorner(SceneFrame& frame, const NodeGeometry& geometry, std::size_t corners, std::uint32_t base,
                        bool split, std::uint32_t* out) {
    const std::uint16_t* indices = geometry.indices.data();
    if (!split)
        return;
    if (FirstUsesKeepOwnUv(indices, corners)) {
        // Every marked vertex keeps its own UV index: exactly the listed corners take a copy.
        for (const std::uint32_t i : splitCornerScratch)
            out[i] = SplitCorner(frame, geometry, base, indices[i], geometry.uvIndices[i]);
        return;
    }
    const std::uint32_t* state = uvIndexScratch.data();
    for (std::size_t i = 0; i < corners; i += CornerBlock) {
        const std::size_t end = std::min(i + CornerBlock, corners);
        if (CornersState(indices + i, end - i, state) == UnsplitVertex)
            continue;
        for (std::size_t j = i; j < end; ++j)
            if (state[indices[j]] != UnsplitVertex)
                out[j] = SplitCorner(frame, geometry, base, indices[j], CornerUvIndex(geometry, j, indices[j]));
    }
}

// Some index out of range: triangles that have one are skipped. Returns the end of what was written.
std::uint32_t* WriteDrawnTriangles(SceneFrame& frame, const NodeGeometry& geometry, std::size_t corners,
                                   std::uint32_t n, std::uint32_t base, bool split, std::uint32_t* out) {
    const std::uint16_t* tri = geometry.indices.data();
    const std::uint32_t* state = uvIndexScratch.data();
    for (std::size_t k = 0; k < corners; k += 3, tri += 3) {
        if (tri[0] >= n || tri[1] >= n || tri[2] >= n)
            continue;
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const std::uint32_t v = tri[corner];
            *out++ = split && state[v] != UnsplitVertex
                         ? SplitCorner(frame, geometry, base, v, CornerUvIndex(geometry, k + corner, v))
                         : base + v;
        }
    }
    return out;
}
} // namespace

void AppendMeshVertices(const NodeGeometry& geometry, std::vector<SceneVertex>& list) {
    const std::uint32_t n = static_cast<std::uint32_t>(geometry.positions.size() / 3);
    if (geometry.uvs.size() >= 2 * std::size_t{n} && geometry.colours.size() >= n &&
        geometry.normals.size() >= 3 * std::size_t{n}) {
        list.insert(list.end(), CompleteMeshVertices(geometry, 0), CompleteMeshVertices(geometry, n));
        return;
    }
    const std::size_t base = list.size();
    list.resize(base + n);
    for (std::uint32_t v = 0; v < n; ++v)
        FillMeshVertex(list[base + v], geometry, v);
}

void AppendMeshIndices(const NodeGeometry& geometry, std::uint32_t base, SceneFrame& frame) {
    const std::uint32_t n = static_cast<std::uint32_t>(geometry.positions.size() / 3);
    const std::size_t corners = geometry.indices.size() / 3 * 3;
    const bool split = !geometry.uvIndices.empty() && MarkSplitVertices(geometry, corners, n);
    const std::size_t firstIndex = frame.indices.size();
    // Room for every index at once, written in place and cut back to what was written.
    frame.indices.resize(firstIndex + corners);
    std::uint32_t* out = frame.indices.data() + firstIndex;
    if (WriteOwnIndices(geometry.indices.data(), corners, base, out) < n) {
        ResolveEveryCorner(frame, geometry, corners, base, split, out);
    } else {
        // Written again without the triangles that have an index out of range.
        const std::uint32_t* end = WriteDrawnTriangles(frame, geometry, corners, n, base, split, out);
        frame.indices.resize(firstIndex + static_cast<std::size_t>(end - out));
    }
}

} // namespace Engine::Render
