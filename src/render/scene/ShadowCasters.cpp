/*
 * Selects the index groups of a mesh that take part in object shadows and delivers them either as
 * copied geometry or as ranges into the existing index list. Both routes choose between optimized
 * and plain data through ViewOf and filter groups through Qualifies and ValidGroup. They differ on
 * bad data: building geometry discards the whole result, while building ranges skips the faulty
 * group. The remaining functions recycle list storage and fill the header of a shadow or projected
 * mesh, whose geometry and ranges are left for the caller.
 */
#include "render/scene/ShadowCasters.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Render {

// Copy assignment can reuse buffers this list already holds, and the source keeps its positions
// and indices; only its batches are given up.
void ShadowCasterList::MoveAssign(ShadowCasterList& source) {
    positions = source.positions;
    indices = source.indices;
    batches = std::move(source.batches);
}

} // namespace Engine::Render

namespace Engine::Render::Shadows {
namespace {

constexpr std::uint32_t ReceiverMaterial = 0x80;
constexpr std::uint32_t LayerSwitchA = 0x1;
constexpr std::uint32_t LayerSwitchB = 0x2;
constexpr std::uint32_t LayerAlphaTest = 0x10;
constexpr std::uint32_t LayerAlphaTestKind2 = 0x80;
constexpr std::uint32_t LayerAdditivePass = 0x100;
// Three times this count is 0xFFFFFFFF, the largest number of floats that 32 bits can express.
constexpr std::uint32_t MaxCasterVertices = 0x55555555u;

// The triangles and groups the shadow reads: the optimized geometry's when there is one.
struct MeshView {
    // These are references, so a view must not outlive the mesh record or optimized geometry it
    // was made from.
    const std::vector<std::uint16_t>& indices;
    const std::vector<Resource::MeshElement>& groups;
};

// Indices and groups are taken from the same source because a group's first index is a position in
// that source's own index list.
MeshView ViewOf(const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized) {
    if (optimized)
        return {optimized->indices, optimized->subMeshes};
    return {mesh.positionIndices, mesh.elements};
}

const Material* GroupMaterial(const vur::ziz::GameObject* object, std::uint32_t number) {
    if (!object || !object->visual)
        return nullptr;
    return MaterialElement(object->visual->materialTree, number);
}

const MaterialLayer* FirstLayer(const Material* material) {
    return material && !material->layers.empty() ? &material->layers.front() : nullptr;
}

// A group without a material can cast but cannot receive. Receivers need the receiver flag and
// must not be decals. With exclude set, decals and materials whose first layer is additive drop
// out as well; later layers are not consulted.
bool Qualifies(const Material* material, bool receiversOnly, bool exclude) {
    if (receiversOnly &&
        (!material || !(material->materialFlags & ReceiverMaterial) || (material->materialFlags & MaterialDecal)))
        return false;
    if (!exclude || !material)
        return true;
    const MaterialLayer* layer = FirstLayer(material);
    return !(material->materialFlags & MaterialDecal) && !(layer && (layer->layerFlags & LayerAdditivePass));
}

// The count is compared with what remains after the first index, because adding the two could
// overflow. With 12 indices, a group at 6 with 6 passes, but one at 9 with 6 fails since only 3
// remain.
bool ValidGroup(const Resource::MeshElement& group, std::size_t indexCount) {
    if (group.firstIndex > indexCount)
        return false;
    if (group.indexCount > indexCount - group.firstIndex)
        return false;
    return group.indexCount % 3 == 0;
}

} // namespace

// Each output byte is 0 or 1. For example 0x01000800 has bits 24 and 11 set and gives 1, 1, 0.
void PackDrawFlags(std::uint8_t (&out)[3], std::uint32_t drawFlags) {
    out[0] = static_cast<std::uint8_t>((drawFlags >> 24) & 1u);
    out[1] = static_cast<std::uint8_t>((drawFlags >> 11) & 1u);
    out[2] = static_cast<std::uint8_t>((drawFlags >> 13) & 1u);
}

// Any object that is not a single material, an untextured request or a material without layers
// yields the defaults: no texture and all values zero.
BatchMaterial MakeBatchMaterial(const Resource::GraphicObject* object, bool receiversOnly, bool textured) {
    BatchMaterial out;
    const Material* material =
        object && object->type == Resource::GraphicMaterial ? static_cast<const Material*>(object) : nullptr;
    const MaterialLayer* layer = FirstLayer(material);
    if (!textured || !layer)
        return out;
    out.alphaTestKind2 = !receiversOnly && (layer->layerFlags & LayerAlphaTestKind2) ? 1 : 0;
    out.switchA = (layer->layerFlags & LayerSwitchA) ? 1 : 0;
    out.switchB = (layer->layerFlags & LayerSwitchB) ? 1 : 0;
    // Only an alpha-tested layer passes on its texture and reference, so a null texture here can
    // also mean that the layer has no alpha test.
    if (layer->layerFlags & LayerAlphaTest) {
        out.texture = Resource::Textures::Resolve(layer->textureKey);
        out.alphaReference = layer->alpha;
    }
    return out;
}

ShadowCasterList BuildCasterList(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                                 const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                                 const PositionSource& positions, std::uint32_t vertexCount, bool receiversOnly,
                                 bool textured) {
    ShadowCasterList out;
    BuildCasterListInto(out, object, mesh, optimized, positions, vertexCount, receiversOnly, textured);
    return out;
}

// The result is all or nothing: a fault found in a late group also discards the groups already
// written. The textured argument both selects the output form and turns on the exclusion of decals
// and additive materials.
void BuildCasterListInto(ShadowCasterList& out, const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                         const vur::ziz::GaoMesh::OptimizedGeometry* optimized, const PositionSource& positions,
                         std::uint32_t vertexCount, bool receiversOnly, bool textured) {
    const auto nothing = [&out] {
        out.positions.clear();
        out.indices.clear();
        out.batches.clear();
    };
    // The batches are left uncleared here because their vertex lists are reused below; every later
    // exit either clears them or trims the surplus.
    out.positions.clear();
    out.indices.clear();
    const MeshView view = ViewOf(mesh, optimized);
    if (vertexCount == 0 || vertexCount > MaxCasterVertices || view.groups.empty())
        return nothing();
    // This pass comes before the positions are requested, so the source is not called for a mesh
    // in which no group qualifies.
    bool anyQualifies = false;
    for (const Resource::MeshElement& group : view.groups)
        anyQualifies = anyQualifies || Qualifies(GroupMaterial(object, group.material), receiversOnly, textured);
    if (!anyQualifies)
        return nothing();

    const std::vector<float>& source = positions();
    const std::size_t floats = std::size_t{vertexCount} * 3;
    // Together with the index check in the loop, this keeps reads in bounds: an index v below
    // vertexCount reads floats up to v * 3 + 2, which is below vertexCount * 3.
    if (source.size() < floats)
        return nothing();

    // Batches are refilled in place, so that a list used again keeps its storage.
    std::size_t batchCount = 0;
    const std::vector<float>* coordinates = optimized ? &optimized->streams.textureCoordinates : &mesh.textureCoordinates;
    for (const Resource::MeshElement& group : view.groups) {
        const Material* material = GroupMaterial(object, group.material);
        if (!Qualifies(material, receiversOnly, textured))
            continue;
        if (!ValidGroup(group, view.indices.size()))
            return nothing();
        CasterBatch* batch = nullptr;
        if (textured) {
            // The list grows only when no old batch is left at this slot. The pointer is taken
            // after the growth, which may move the elements.
            if (batchCount == out.batches.size())
                out.batches.emplace_back();
            batch = &out.batches[batchCount];
            batch->material = MakeBatchMaterial(material, receiversOnly, textured);
            // Clearing keeps the capacity from the previous use, while the material above is
            // replaced as a whole.
            batch->vertices.clear();
            batch->vertices.reserve(group.indexCount);
        } else {
            out.indices.reserve(out.indices.size() + group.indexCount);
        }
        for (std::uint32_t k = 0; k < group.indexCount; ++k) {
            const std::size_t j = std::size_t{group.firstIndex} + k;
            const std::uint16_t v = view.indices[j];
            if (v >= vertexCount)
                return nothing();
            // Untextured corners stay indexed, so vertices shared between triangles are not
            // duplicated; the positions are copied once at the end.
            if (!textured) {
                out.indices.push_back(v);
                continue;
            }
            ShadowVertex vertex;
            vertex.position[0] = source[std::size_t{v} * 3];
            vertex.position[1] = source[std::size_t{v} * 3 + 1];
            vertex.position[2] = source[std::size_t{v} * 3 + 2];
            std::size_t entry = v;
            bool hasEntry = true;
            // In optimized geometry one index addresses positions and texture coordinates alike.
            // Otherwise the coordinate number is looked up by corner j, not by vertex v, since
            // corners sharing a position may have different coordinates. A missing number counts
            // as 0; a negative one, such as 0xFFFF read as -1, means no coordinate.
            if (!optimized) {
                const std::int16_t number =
                    j < mesh.textureIndices.size() ? static_cast<std::int16_t>(mesh.textureIndices[j]) : 0;
                hasEntry = number >= 0;
                entry = static_cast<std::size_t>(number < 0 ? 0 : number);
            }
            // Entry 5 reads floats 10 and 11, so the list needs at least 12. A corner without a
            // usable entry keeps the vertex's initial coordinates and is still emitted.
            if (hasEntry && entry * 2 + 1 < coordinates->size()) {
                vertex.uv[0] = (*coordinates)[entry * 2];
                vertex.uv[1] = (*coordinates)[entry * 2 + 1];
            }
            batch->vertices.push_back(vertex);
        }
        // A group with no indices does not advance the count, so the next group takes over its
        // slot.
        if (textured && !batch->vertices.empty())
            ++batchCount;
    }
    // Removes batches left from an earlier use of the list. For an untextured build the count is
    // still 0, so all of them go.
    out.batches.erase(out.batches.begin() + static_cast<std::ptrdiff_t>(batchCount), out.batches.end());
    // Textured vertices carry their own positions, so the shared list is filled only for indexed
    // output, and only up to vertexCount vertices even if the source holds more.
    if (!out.indices.empty())
        out.positions.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(floats));
}

// The list handed out last is the one most recently kept. It still holds its old contents, so it
// must be rebuilt before it is read.
ShadowCasterList TakeSpareGeometry(std::vector<ShadowCasterList>& spare) {
    if (spare.empty())
        return {};
    ShadowCasterList out = std::move(spare.back());
    spare.pop_back();
    return out;
}

// A list without any capacity is not stored, since taking it back later would save no allocation.
void KeepSpareGeometry(std::vector<ShadowCasterList>& spare, ShadowCasterList& list) {
    if (list.positions.capacity() != 0 || list.indices.capacity() != 0 || list.batches.capacity() != 0)
        spare.push_back(std::move(list));
}

std::vector<GroupRange> MergedGroupRanges(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                                          const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                                          bool receiversOnly, bool excludeUnshadowed) {
    std::vector<GroupRange> out;
    MergedGroupRangesInto(out, object, mesh, optimized, receiversOnly, excludeUnshadowed);
    return out;
}

// Ranges follow the group order and merge only with the one just before. Groups (0, 6), (6, 3) and
// (12, 3) become (0, 9) and (12, 3). The index values themselves are not compared with a vertex
// count here.
void MergedGroupRangesInto(std::vector<GroupRange>& out, const vur::ziz::GameObject* object,
                           const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                           bool receiversOnly, bool excludeUnshadowed) {
    out.clear();
    const MeshView view = ViewOf(mesh, optimized);
    for (const Resource::MeshElement& group : view.groups) {
        if (!Qualifies(GroupMaterial(object, group.material), receiversOnly, excludeUnshadowed) ||
            !ValidGroup(group, view.indices.size()) || group.indexCount == 0)
            continue;
        if (!out.empty() && out.back().first + out.back().count == group.firstIndex)
            out.back().count += group.indexCount;
        else
            out.push_back({group.firstIndex, group.indexCount});
    }
}

std::vector<IndexRange> TexturedGroupRanges(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                                            const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                                            bool receiversOnly, bool textured) {
    std::vector<IndexRange> out;
    TexturedGroupRangesInto(out, object, mesh, optimized, receiversOnly, textured);
    return out;
}

// Adjacent groups stay separate because each range carries the texture and switches of its own
// material. The range counts indices within the list ViewOf selects, so it must be drawn with that
// same list.
void TexturedGroupRangesInto(std::vector<IndexRange>& out, const vur::ziz::GameObject* object,
                             const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                             bool receiversOnly, bool textured) {
    out.clear();
    const MeshView view = ViewOf(mesh, optimized);
    for (const Resource::MeshElement& group : view.groups) {
        const Material* material = GroupMaterial(object, group.material);
        if (!Qualifies(material, receiversOnly, textured) || !ValidGroup(group, view.indices.size()) ||
            group.indexCount == 0)
            continue;
        IndexRange range;
        range.firstIndex = group.firstIndex;
        range.indexCount = group.indexCount;
        const BatchMaterial batch = MakeBatchMaterial(material, receiversOnly, textured);
        range.texture = batch.texture;
        range.alphaReference = batch.alphaReference;
        range.alphaTestKind2 = batch.alphaTestKind2;
        range.switchA = batch.switchA;
        range.switchB = batch.switchB;
        out.push_back(std::move(range));
    }
}

// The clip matrix is taken as given, not derived from the transform, so the caller must pass two
// that match.
ShadowMesh MakeShadowMesh(const vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                          const Math::Transform::Flags& transformFlags, const Math::Matrix4& objectToClip,
                          std::uint32_t drawFlags) {
    ShadowMesh out;
    out.object = World::Objects::SharedFromPointer(&object);
    Math::Transform::ToScaledMatrix4(out.objectToWorld, transform, transformFlags);
    out.objectToClip = objectToClip;
    out.volume = WorldVolume(object, transform, transformFlags, true);
    PackDrawFlags(out.flags, drawFlags);
    return out;
}

// Differs from MakeShadowMesh in the record type and in the last argument to WorldVolume, which is
// false here and true there.
ProjectedMesh MakeProjectedMesh(const vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                                const Math::Transform::Flags& transformFlags, const Math::Matrix4& objectToClip,
                                std::uint32_t drawFlags) {
    ProjectedMesh out;
    out.object = World::Objects::SharedFromPointer(&object);
    Math::Transform::ToScaledMatrix4(out.objectToWorld, transform, transformFlags);
    out.objectToClip = objectToClip;
    out.volume = WorldVolume(object, transform, transformFlags, false);
    PackDrawFlags(out.flags, drawFlags);
    return out;
}

} // namespace Engine::Render::Shadows
