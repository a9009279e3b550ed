/*
 * Converts indexed mesh batches into the frame's flat vertex, index and projection lists, and
 * prepares the data drawn with them. ConvertBatchTriangles emits each distinct corner once, using
 * remap tables held in the frame scratch, and records the resulting ranges in the draw item.
 * AppendSkinRows and LightSetCache::Index likewise add shared data once and return its position.
 * For per-pixel items, StageTangentVertices fills a staging list that CopyStagedTangents then
 * moves into the frame, so staging has to come first.
 */
#include "render/scene/TriangleConversion.h"

#include "animation/objects/SkinnedGeometry.h"
#include "render/ObjectVisual.h"
#include "render/scene/PackedColor.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ObjectEffectHooks.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>

namespace Engine::Render {
namespace {

// Marks a remap entry that has no frame vertex yet; in the hashed table it also means the slot is
// free.
constexpr std::uint32_t NoOutput = 0xFFFFFFFFu;
// The number of different values a 16-bit index can take, so a larger table would never be
// reached.
constexpr std::size_t DenseTableLimit = 65536;

// Spreads the key over the whole word. The table keeps only the low bits, and without mixing, keys
// that differ just in the texture index in the upper half would land on the same slot.
std::uint32_t MixRemapKey(std::uint32_t key) {
    std::uint32_t h = key ^ (key >> 16);
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Prepares the dense table for a batch: a new stamp makes every entry stale.
void BeginDenseTable(Scene::FrameScratch& scratch, std::uint32_t vertexCount) {
    const std::size_t size = std::min<std::size_t>(vertexCount, DenseTableLimit);
    if (scratch.denseTable.size() < size)
        scratch.denseTable.resize(size, Scene::RemapEntry{0, NoOutput});
    // Bumping the stamp saves clearing the table for each batch. When it wraps from 0xFFFFFFFF to
    // 0, old entries could look current again, so the table is wiped and counting resumes at 1; 0
    // remains the stamp of an unused entry.
    const std::uint32_t old = scratch.denseStamp;
    ++scratch.denseStamp;
    if (old == 0xFFFFFFFFu) {
        std::fill(scratch.denseTable.begin(), scratch.denseTable.end(), Scene::RemapEntry{0, NoOutput});
        scratch.denseStamp = 1;
    }
}

void BeginHashedTable(Scene::FrameScratch& scratch, std::uint32_t indexCount) {
    // Twice the index count, rounded up to a power of two, so the size works as a mask and at
    // least half the slots stay free: 6 indices give 12, then 16. The lower bound of 1 keeps the
    // mask valid for an empty batch.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * std::size_t{indexCount}, 1));
    scratch.hashedTable.assign(size, Scene::RemapEntry{0, NoOutput});
}

// Linear probing, which ends because the table is never full. The stamp field holds the key here.
// The slot counts as taken only once output is set, so the caller has to fill that in before
// looking up another key.
Scene::RemapEntry& HashedEntry(Scene::FrameScratch& scratch, std::uint32_t key) {
    std::vector<Scene::RemapEntry>& table = scratch.hashedTable;
    const std::size_t mask = table.size() - 1;
    std::size_t at = MixRemapKey(key) & mask;
    while (table[at].output != NoOutput && table[at].stamp != key)
        at = (at + 1) & mask;
    table[at].stamp = key;
    return table[at];
}

// The point, with 1 as its fourth component, times one matrix column: (2, 3, 4) with column (0, 0,
// 1, 5) gives 9.
float ViewDepthOf(const float* p, const float (&column)[4]) {
    return p[0] * column[0] + p[1] * column[1] + p[2] * column[2] + column[3];
}

// Entry a + 1 of a list that starts with its count, when the list holds it.
bool CountedEntry(std::span<const std::uint32_t> list, std::uint32_t a, std::uint32_t& out) {
    // Entry 2 is read from list[3], so the list needs at least four elements. Only the real length
    // is checked; the leading count is not consulted.
    if (list.empty() || std::size_t{a} + 1 >= list.size())
        return false;
    out = list[std::size_t{a} + 1];
    return true;
}

} // namespace

void ConvertBatchTriangles(SceneFrame& frame, Scene::FrameScratch& scratch, const TriangleBatch& batch,
                           const TriangleSources& sources, const ConversionOptions& options, DrawItem& item) {
    // The starts are recorded before any early return, so an unusable batch still leaves an item
    // with a defined, empty range.
    item.firstIndex = static_cast<std::uint32_t>(frame.indices.size());
    item.firstProjectionVertex = static_cast<std::uint32_t>(frame.vertices.size());
    // The backend reads projection inputs only for items that carry them.
    item.firstProjectionInput =
        options.projectionInputs ? static_cast<std::uint32_t>(frame.projectionInputs.size()) : NoScenePosition;
    item.indexCount = 0;
    const std::size_t end = std::size_t{batch.firstIndex} + batch.indexCount;
    if (end > sources.indices.size() || sources.positions == nullptr)
        return;
    const std::uint32_t n = sources.vertexCount;
    // Mesh sources use one index for all attributes and can look vertices up directly. Other
    // sources pair a position with a texture index, and each distinct pair needs its own vertex,
    // hence the hashed table.
    scratch.hashedTableInUse = sources.mesh ? 0 : 1;
    if (sources.mesh)
        BeginDenseTable(scratch, n);
    else
        BeginHashedTable(scratch, batch.indexCount);
    // Normals are used only when there are exactly three floats per vertex; otherwise the vertex
    // keeps its default.
    const bool normalsComplete = sources.normals.size() == std::size_t{n} * 3;
    const bool meshNormalsComplete = sources.meshNormals.size() == std::size_t{n} * 3;
    const bool prelit = sources.prelitColours.size() >= n && n > 0;
    const std::uint16_t* indices = sources.indices.data();
    // Leftover indices that do not fill a triangle are ignored, and a triangle with one index out
    // of range is dropped whole, which keeps the output a multiple of three.
    for (std::size_t t = batch.firstIndex; t + 3 <= end; t += 3) {
        if (indices[t] >= n || indices[t + 1] >= n || indices[t + 2] >= n)
            continue;
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const std::uint32_t a = indices[t + corner];
            std::uint32_t texture = a;
            // A corner beyond the end of the texture index list falls back to texture coordinate
            // 0.
            if (!sources.mesh)
                texture = t + corner < sources.textureIndices.size() ? sources.textureIndices[t + corner] : 0;
            Scene::RemapEntry* entry = nullptr;
            if (sources.mesh) {
                entry = &scratch.denseTable[a]; // a < n, and n indices fit the table (16-bit indices)
                if (entry->stamp != scratch.denseStamp)
                    *entry = {scratch.denseStamp, NoOutput};
            } else {
                // Both indices have 16 bits, so the pair fits one key without overlap: texture 2
                // and position 5 give 0x20005.
                entry = &HashedEntry(scratch, (texture << 16) | a);
            }
            // First use of this corner in the batch. The vertex's position in the whole frame list
            // is stored, so later corners with the same key only push that index.
            if (entry->output == NoOutput) {
                entry->output = static_cast<std::uint32_t>(frame.vertices.size());
                SceneVertex& v = frame.vertices.emplace_back();
                const float* p = sources.positions + std::size_t{a} * 3;
                v.position[0] = p[0], v.position[1] = p[1], v.position[2] = p[2];
                if (2 * std::size_t{texture} + 1 < sources.textureCoordinates.size()) {
                    v.uv[0] = sources.textureCoordinates[2 * std::size_t{texture}];
                    v.uv[1] = sources.textureCoordinates[2 * std::size_t{texture} + 1];
                }
                v.colour = prelit ? sources.prelitColours[a] : options.batchColour;
                if (normalsComplete)
                    for (int k = 0; k < 3; ++k)
                        v.normal[k] = sources.normals[std::size_t{a} * 3 + k];
                v.secondColour = NeutralSceneColour;
                v.thirdColour = NeutralSceneColour;
                // Lists with their own colours override the prelit or batch colour, entry by
                // entry; a position missing from a list keeps the value set above.
                if (!sources.mesh) {
                    std::uint32_t colour = 0;
                    if (CountedEntry(sources.colourList, a, colour))
                        v.colour = SwapRedBlue(colour);
                    if (CountedEntry(sources.secondColourList, a, colour)) {
                        v.secondColour = SwapRedBlue(colour);
                        v.thirdColour = SwapRedBlue(colour ^ 0x808080u);
                    }
                }
                if (sources.skinMesh)
                    v.skin = ReadSkinInfluences(*sources.skinMesh, a, sources.boneCount);
                // One input is added per new vertex, so the inputs run parallel to the vertices
                // from the two starts recorded in the item.
                if (options.projectionInputs) {
                    Row4& input = frame.projectionInputs.emplace_back();
                    for (int k = 0; k < 3; ++k)
                        input[k] = meshNormalsComplete ? sources.meshNormals[std::size_t{a} * 3 + k] : 0.0f;
                    input[3] = ViewDepthOf(p, options.viewDepth);
                }
            }
            frame.indices.push_back(entry->output);
        }
    }
    item.indexCount = static_cast<std::uint32_t>(frame.indices.size()) - item.firstIndex;
}

// The slot counts bones, not rows, at four rows each: with 40 rows present the next skin starts at
// 10. A slot of -1 means not added yet; afterwards the call returns the same start, which is
// meaningful only for the frame whose rows were filled.
std::uint32_t AppendSkinRows(std::int32_t& slot, SceneFrame& frame, const Animation::Skinning::Geometry& skin) {
    if (slot != -1)
        return static_cast<std::uint32_t>(slot);
    slot = static_cast<std::int32_t>(frame.skinRows.size() / 4);
    // Matrices and flags are read in pairs, so the shorter list decides how many bones are
    // written.
    const std::size_t bones = std::min(skin.boneMatrices.size(), skin.boneFlags.size());
    for (std::size_t b = 0; b < bones; ++b) {
        float rows[4][4];
        Animation::Skinning::BoneMatrixRows(rows, skin.boneMatrices[b], skin.boneFlags[b]);
        rows[3][3] = 0.0f;
        for (const auto& row : rows)
            frame.skinRows.push_back({row[0], row[1], row[2], row[3]});
    }
    return static_cast<std::uint32_t>(slot);
}

// The first call for a slot appends the record; later calls return that position whatever record
// or lighting they pass. Lighting can only be switched off here: a record with it disabled stays
// disabled.
std::uint32_t LightSetCache::Index(LightSetCache& cache, SceneFrame& frame, const LightSetRecord& record, int slot,
                                   bool lighting) {
    std::int32_t& position = cache.slots[slot];
    if (position == -1) {
        position = static_cast<std::int32_t>(frame.lightSets.size());
        LightSetRecord& added = frame.lightSets.emplace_back(record);
        added.lightingEnabled = (record.lightingEnabled != 0 && lighting) ? 1 : 0;
    }
    return static_cast<std::uint32_t>(position);
}

// Needs four bone indices and three weights for each vertex, so 100 vertices call for 400 and 300
// entries.
bool HasCompleteSkin(const MeshGeometry& mesh) {
    const std::size_t n = mesh.vertexCount;
    return (mesh.vertexFormat == 3 || mesh.vertexFormat == 7) && mesh.streams.skinIndices.size() == n * 4 &&
           mesh.streams.skinWeights.size() == n * 3;
}

// True for an empty list. Lets a caller check a whole index list once, before reading through it.
bool IndicesBelow(const std::uint16_t* indices, std::size_t count, std::uint32_t limit) {
    return std::all_of(indices, indices + count, [limit](std::uint16_t index) { return index < limit; });
}

bool HasLayerExtraBit(const std::vector<MaterialLayer>& layers) {
    return std::any_of(layers.begin(), layers.end(),
                       [](const MaterialLayer& layer) { return (layer.extraFlags & 0x10000u) != 0; });
}

bool HasProjectorPass(std::span<const MaterialRecord> records) {
    return std::any_of(records.begin(), records.end(),
                       [](const MaterialRecord& r) { return r.passKind == 8 || r.passKind == 9; });
}

void CopyInstanceIdentity(World::ModelInstances::Identity& target, const World::ModelInstances::Identity& source) {
    target = source;
}

LayerOverrides CollectLayerOverrides(vur::ziz::GameObject& object, const vur::ziz::WorldContainer*,
                                     std::span<const WorldLight>) {
    // A value animator's outputs move its layer: output A the u offset, output B the v offset, the frame
    // index the alpha, each when its valid byte is set. No modifier kind carries a light payload.
    namespace C = World::Components;
    LayerOverrides overrides{};
    // Without this flag on the object the modifier list is not walked, and the overrides stay at
    // their defaults.
    if (!(object.flagWord & 0x2000u))
        return overrides;
    for (const C::Modifier* m : object.modifiers) {
        if (!m || (m->flags & C::ModifierStateGroup) || m->kind != C::ValueAnimatorKind || !m->payload)
            continue;
        const auto& animator = *C::PayloadAs<C::ValueAnimator>(*m);
        if (animator.value >= MaxLayerOverrides)
            continue;
        // Animators aimed at the same layer write to the same entry, field by field, so the last
        // valid one in list order wins and fields it does not provide keep the earlier value.
        LayerOverride& layer = overrides[animator.value];
        if (animator.outputAValid)
            layer.uvOffset[0] = animator.outputA;
        if (animator.outputBValid)
            layer.uvOffset[1] = animator.outputB;
        if (animator.frameValid) {
            layer.alpha = animator.frameIndex;
            layer.alphaPresent = true;
        }
    }
    return overrides;
}

// Writes the waved positions to the scratch. Go by the return value: the early exit leaves the
// buffer as it was, while a deformation that does nothing empties it. frameWidth is only tested
// for zero.
bool ApplyWaveDeformation(vur::ziz::GameObject& object, const float* positions, std::uint32_t vertexCount,
                          Scene::FrameScratch& scratch, std::uint32_t frameWidth) {
    if (frameWidth == 0 || positions == nullptr || vertexCount == 0)
        return false;
    // Stays null when the object has no visual or its graphic tree is not a mesh; the deformation
    // is still tried with the positions given.
    const auto* mesh = object.visual && object.visual->graphicTree &&
                               object.visual->graphicTree->type == Resource::GraphicMesh
                           ? static_cast<const Resource::MeshRecord*>(object.visual->graphicTree)
                           : nullptr;
    scratch.deformedPositions.resize(std::size_t{vertexCount} * 3);
    const bool waved = FX::WaveDeformation::ApplyToMesh(&object, mesh, positions, vertexCount, {},
                                                        scratch.deformedPositions.data(), nullptr);
    if (!waved)
        scratch.deformedPositions.clear();
    return waved;
}

// Stages one vertex per index without sharing. The attribute lists must match the vertex count
// exactly, or nothing is staged.
void StageTangentVertices(Scene::FrameScratch& scratch, const TriangleBatch& batch,
                          std::span<const std::uint16_t> indices, std::uint32_t vertexCount,
                          const float* positions, std::span<const float> normals,
                          std::span<const float> textureCoordinates, std::span<const float> tangents,
                          const MeshGeometry* skinMesh, std::uint64_t boneCount) {
    scratch.tangentStaging.clear();
    const std::size_t n = vertexCount;
    if (!positions || normals.size() != n * 3 || tangents.size() != n * 3 || textureCoordinates.size() != n * 2)
        return;
    const std::size_t end = std::min<std::size_t>(std::size_t{batch.firstIndex} + batch.indexCount, indices.size());
    for (std::size_t i = batch.firstIndex; i < end; ++i) {
        const std::uint32_t a = indices[i];
        // Stops at the first index out of range and keeps what was staged before it, so staged
        // entry i always belongs to index firstIndex + i.
        if (a >= vertexCount)
            break;
        Scene::StagedTangent& staged = scratch.tangentStaging.emplace_back();
        staged.source = a;
        for (int k = 0; k < 3; ++k) {
            staged.vertex.position[k] = positions[std::size_t{a} * 3 + k];
            staged.vertex.normal[k] = normals[std::size_t{a} * 3 + k];
            staged.vertex.tangent[k] = tangents[std::size_t{a} * 3 + k];
        }
        staged.vertex.uv[0] = textureCoordinates[std::size_t{a} * 2];
        staged.vertex.uv[1] = textureCoordinates[std::size_t{a} * 2 + 1];
        if (skinMesh) {
            staged.skin = ReadSkinInfluences(*skinMesh, a, boneCount);
            staged.hasSkin = 1;
        }
    }
}

void CopyStagedTangents(SceneFrame& frame, const Scene::FrameScratch& scratch, DrawItem& item, bool fog,
                        std::span<const float> meshNormals, const float (&viewDepth)[4]) {
    item.tangentGeometry = FrameTriangles;
    item.tangentFirstIndex = static_cast<std::uint32_t>(frame.tangentIndices.size());
    for (const Scene::StagedTangent& staged : scratch.tangentStaging) {
        // The index is taken before the vertex is pushed, so it points at the vertex about to be
        // added. Skin entries are pushed for unskinned vertices too, to keep that list parallel to
        // the vertices.
        frame.tangentIndices.push_back(static_cast<std::uint32_t>(frame.tangentVertices.size()));
        frame.tangentVertices.push_back(staged.vertex);
        frame.tangentSkin.push_back(staged.hasSkin ? staged.skin : SkinInfluences{});
    }
    item.tangentIndexCount = static_cast<std::uint32_t>(scratch.tangentStaging.size());
    // An empty staging list has to leave here, because the next step reads the item's first index.
    if (!fog || scratch.tangentStaging.empty())
        return;
    item.tangentFirstProjectionVertex = frame.tangentIndices[item.tangentFirstIndex];
    item.tangentFirstProjectionInput = static_cast<std::uint32_t>(frame.projectionInputs.size());
    for (const Scene::StagedTangent& staged : scratch.tangentStaging) {
        Row4& input = frame.projectionInputs.emplace_back();
        // The staged vertices are unshared copies, so the normal is found through the source
        // index: source 4 reads floats 12 to 14, or zeros if the list is too short.
        const std::size_t at = std::size_t{staged.source} * 3;
        for (int k = 0; k < 3; ++k)
            input[k] = at + 2 < meshNormals.size() ? meshNormals[at + k] : 0.0f;
        input[3] = ViewDepthOf(staged.vertex.position, viewDepth);
    }
}

} // namespace Engine::Render
