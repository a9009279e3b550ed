#include "render/scene/FrameGeometry.h"

#include "core/config/Settings.h"
#include "render/BlendModeDecode.h"
#include "render/scene/FogVolumes.h"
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

void SetItemMatrices(DrawItem& item, const DrawPlacement& placement) {
    Math::Matrix4 world;
    Math::Transform::ToScaledMatrix4(world, placement.transform, placement.flags);
    Math::Matrix4 clip;
    Math::Multiply4x4(clip, world, placement.viewProjection);
    std::copy(&world.m[0][0], &world.m[0][0] + 16, &item.objectToWorld[0][0]);
    std::copy(&clip.m[0][0], &clip.m[0][0] + 16, &item.objectToClip[0][0]);
}

// Matrices, no culling, records without the world's vertex lighting and the current world's fog.
void PrepareFrameItem(DrawItem& item, const DrawPlacement& placement, SceneFrame& frame) {
    SetItemMatrices(item, placement);
    item.cullMode = 0;
    for (std::uint32_t i = 0; i < item.materialCount; ++i)
        frame.materials[item.firstMaterial + i].litFlag = 0;
    CopyFogRecordIf(item.fog, FindFogRecord(nullptr), Config::CurrentSettings().video.fogEnabled);
}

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
[[gnu::noinline]] std::uint32_t RareUvCorner(SceneFrame& frame, const NodeGeometry& geometry,
                                             std::uint32_t base, std::uint32_t v, std::uint32_t u,
                                             bool firstUse) {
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
          colours_(geometry.colours.data()), swap_(geometry.flag == 0), v_(v) {}

    SceneVertex operator*() const {
        const float* p = positions_ + 3 * std::size_t{v_};
        const float* t = uvs_ + 2 * std::size_t{v_};
        const float* nr = normals_ + 3 * std::size_t{v_};
        const std::uint32_t colour = swap_ ? SwapRedBlue(colours_[v_]) : colours_[v_];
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
    friend bool operator==(const CompleteMeshVertices& a, const CompleteMeshVertices& b) {
        return a.v_ == b.v_;
    }

private:
    const float* positions_;
    const float* uvs_;
    const float* normals_;
    const std::uint32_t* colours_;
    bool swap_;
    std::uint32_t v_;
};

// Appends the mesh's n vertices.
void AppendMeshVertices(const NodeGeometry& geometry, std::uint32_t n, std::vector<SceneVertex>& list) {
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
std::uint32_t SplitCorner(SceneFrame& frame, const NodeGeometry& geometry, std::uint32_t base,
                          std::uint32_t v, std::uint32_t u) {
    std::uint32_t& kept = uvIndexScratch[v];
    if (kept == PendingSplit) {
        kept = u;
        return u == v ? base + v : RareUvCorner(frame, geometry, base, v, u, true);
    }
    return kept == u ? base + v : RareUvCorner(frame, geometry, base, v, u, false);
}

// Corner i gives base + index i, its vertex's own; returns the largest index (0 for none).
std::uint16_t WriteOwnIndices(const std::uint16_t* indices, std::size_t count, std::uint32_t base,
                              std::uint32_t* out) {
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
void ResolveEveryCorner(SceneFrame& frame, const NodeGeometry& geometry, std::size_t corners,
                        std::uint32_t base, bool split, std::uint32_t* out) {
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
                out[j] =
                    SplitCorner(frame, geometry, base, indices[j], CornerUvIndex(geometry, j, indices[j]));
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

// An item over the records appended since firstMaterial.
DrawItem ItemOverNewRecords(const SceneFrame& frame, std::size_t firstMaterial) {
    DrawItem item;
    item.firstMaterial = static_cast<std::uint32_t>(firstMaterial);
    item.materialCount = static_cast<std::uint32_t>(frame.materials.size() - firstMaterial);
    return item;
}

// Appends the geometry with an item over the new records; the records go again when nothing is drawn.
void AppendOverNewRecords(const NodeGeometry& geometry, const DrawPlacement& placement, SceneFrame& frame,
                          std::size_t firstMaterial) {
    DrawItem item = ItemOverNewRecords(frame, firstMaterial);
    const std::size_t items = frame.items.size();
    AppendMesh(geometry, placement, frame, item);
    if (frame.items.size() == items)
        frame.materials.resize(firstMaterial);
}

DrawPlacement ScreenPlacement(const SceneFrame& frame) {
    DrawPlacement placement;
    placement.viewProjection = PixelToClip(frame.width, frame.height);
    return placement;
}

} // namespace

Math::Matrix4 PixelToClip(std::uint32_t width, std::uint32_t height) {
    Math::Matrix4 m;
    m.m[0][0] = width ? 2.0f / static_cast<float>(width) : 0.0f;
    m.m[1][1] = height ? 2.0f / static_cast<float>(height) : 0.0f;
    m.m[2][2] = 1.0f;
    m.m[3][0] = -1.0f;
    m.m[3][1] = -1.0f;
    m.m[3][3] = 1.0f;
    return m;
}

void AppendMesh(const NodeGeometry& geometry, const DrawPlacement& placement, SceneFrame& frame,
                DrawItem& item) {
    if (geometry.indices.empty() || item.materialCount == 0)
        return;
    PrepareFrameItem(item, placement, frame);

    const std::uint32_t n = static_cast<std::uint32_t>(geometry.positions.size() / 3);
    const std::uint32_t base = static_cast<std::uint32_t>(frame.vertices.size());
    AppendMeshVertices(geometry, n, frame.vertices);

    const std::size_t corners = geometry.indices.size() / 3 * 3;
    const bool split = !geometry.uvIndices.empty() && MarkSplitVertices(geometry, corners, n);
    const std::size_t firstIndex = frame.indices.size();
    item.firstIndex = static_cast<std::uint32_t>(firstIndex);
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
    item.indexCount = static_cast<std::uint32_t>(frame.indices.size()) - item.firstIndex;
    if (item.indexCount != 0)
        frame.items.push_back(item);
}

void AppendMaterialMesh(const NodeGeometry& geometry, Material* material, const DrawPlacement& placement,
                        SceneFrame& frame, bool force, const ObjectDrawOptions& options) {
    const std::size_t first = frame.materials.size();
    ExpandMaterialPasses(material, false, frame.materials, nullptr, force, options);
    AppendOverNewRecords(geometry, placement, frame, first);
}

void AppendQuads(const BillboardQuad* quads, std::uint32_t count, Material* material,
                 const DrawPlacement& placement, SceneFrame& frame) {
    if (count == 0 || !quads)
        return;
    const std::size_t first = frame.materials.size();
    ExpandMaterialPasses(material, false, frame.materials, nullptr, false, ObjectDrawOptions{});
    DrawItem item = ItemOverNewRecords(frame, first);
    PrepareFrameItem(item, placement, frame);
    item.geometry = FrameQuads;
    item.firstIndex = static_cast<std::uint32_t>(6 * frame.quads.size());
    item.indexCount = 6 * count;
    frame.quads.insert(frame.quads.end(), quads, quads + count);
    frame.items.push_back(item);
}

void DrawScreenMaterial(const NodeGeometry& geometry, Material* layers, SceneFrame& frame,
                        const std::uint8_t* layerAlphas, std::size_t layerAlphaCount) {
    if (geometry.indices.empty())
        return;
    const std::size_t first = frame.materials.size();
    if (!layers || layers->layers.empty()) {
        MaterialRecord& r = frame.materials.emplace_back();
        r.colourMode = 3;
        r.constantColour = 0xFF000000u;
        AppendOverNewRecords(geometry, ScreenPlacement(frame), frame, first);
        return;
    }
    const MaterialPassSettings settings = CurrentMaterialPassSettings();
    const int game = settings.gameIndex;
    const std::vector<MaterialLayer>& list = layers->layers;
    for (std::size_t j = 0; j < list.size(); ++j) {
        const MaterialLayer& layer = list[j];
        const std::uint32_t flags = layer.layerFlags;
        if ((flags & 0x800) || (layer.extraFlags & 0x10000) || (game == 2 && ((flags >> 20) & 15) == 6))
            continue;
        const BlendMode blend = DecodeBlendMode(game, flags);
        if (!blend.valid)
            continue;
        MaterialRecord r;
        r.blendIndex = blend.mode;
        r.renderSwitch1 = flags & 0x1;
        r.renderSwitch2 = (flags >> 1) & 0x1;
        r.linearFilter = (flags >> 2) & 0x1;
        r.alphaTestKind = (flags & 0x10) ? ((flags & 0x80) ? 2 : 1) : 0;
        r.alpha = layer.alpha / 255.0f;
        if (flags & 0x400) {
            const std::uint32_t value =
                j < layerAlphaCount && layerAlphas ? layerAlphas[j] : (layer.extraFlags >> 8) & 0xFF;
            r.alphaOverride = value / 255.0f;
        }
        switch ((flags >> 13) & 7) {
        case 1:
        case 7:
            r.colourMode = 3;
            r.constantColour = 0xFF000000u;
            break;
        case 4:
            r.colourMode = 3;
            r.constantColour = 0xFF808080u;
            break;
        case 2:
            r.colourMode = 3;
            r.constantColour = SwapRedBlue(layers->colour) | 0xFF000000u;
            break;
        case 5:
            r.colourMode = 2;
            break;
        default:
            r.colourMode = 1;
            break;
        }
        MaterialLayer& mutableLayer = layers->layers[j];
        if (UvAnimation::IsActive(mutableLayer.uv)) {
            UvAnimation::ComputeMatrix(mutableLayer.uv, r.uvMatrix, 0.0f, 0.0f);
            r.uvAnimated = 1;
        }
        BindTextureKey(r.texture, r.colourScale, layer.textureKey);
        const std::uint32_t c = game == 0 && (flags & 0x28) ? 1 : 0;
        r.passClass = (flags & 0x140) ? 3 - c : c;
        if (r.passClass != 3)
            frame.materials.push_back(r);

        const MaterialLayer* next = j + 1 < list.size() ? &list[j + 1] : nullptr;
        const bool consumed = next && ((next->layerFlags & 0x1000) || (next->extraFlags & 0x10000));
        const std::uint32_t secondFlags = consumed ? next->layerFlags : flags;
        if (secondFlags & 0x100) {
            MaterialRecord second = r;
            second.passClass = c;
            second.alphaTestKind = 0;
            if (consumed) {
                BindTextureKey(second.texture, second.colourScale, next->textureKey);
                second.alpha = next->alpha / 255.0f;
            }
            frame.materials.push_back(second);
        }
        if (consumed)
            ++j;
    }
    AppendOverNewRecords(geometry, ScreenPlacement(frame), frame, first);
}

void DrawScreenTextured(const NodeGeometry& geometry, const TextureBinding& texture, SceneFrame& frame) {
    if (!texture.data)
        return;
    const std::size_t first = frame.materials.size();
    MaterialRecord& r = frame.materials.emplace_back();
    r.texture = texture;
    r.depthWrite = 0;
    r.colourScale = 2.0f;
    AppendOverNewRecords(geometry, ScreenPlacement(frame), frame, first);
}

void DrawScreenFlat(const std::vector<float>& positions, const std::vector<std::uint16_t>& indices,
                    std::uint32_t colour, bool rendererOrder, SceneFrame& frame) {
    static NodeGeometry flat; // reused: its lists only grow
    NodeGeometry::Clear(flat);
    flat.positions = positions;
    flat.indices = indices;
    flat.colours.assign(positions.size() / 3, colour);
    flat.flag = rendererOrder ? 1 : 0;
    const std::size_t first = frame.materials.size();
    MaterialRecord& r = frame.materials.emplace_back();
    r.depthWrite = 0;
    AppendOverNewRecords(flat, ScreenPlacement(frame), frame, first);
}

void DuplicateCutoutRecords(SceneFrame& frame, const DrawItem& item) {
    const DrawItem source = item; // the item may live in the list appended to
    for (std::uint32_t i = 0; i < source.materialCount; ++i) {
        const std::size_t at = std::size_t{source.firstMaterial} + i;
        if (at >= frame.materials.size() || !frame.materials[at].cutout)
            continue;
        MaterialRecord copy = frame.materials[at];
        copy.cutout = 0;
        copy.depthWrite = 0;
        copy.depthBias = 0.0f;
        copy.blendIndex = 0;
        copy.passClass = 2;
        DrawItem single = source;
        single.firstMaterial = static_cast<std::uint32_t>(frame.materials.size());
        single.materialCount = 1;
        frame.materials.push_back(copy);
        frame.items.push_back(single);
    }
}

} // namespace Engine::Render
