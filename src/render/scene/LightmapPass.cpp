/*
 * Collects objects during submission and later appends one extra draw for each to the frame. An
 * entry holds a shared reference and its own copies of both matrices, so the caller's matrices may
 * change between queueing and submitting. Submitting resolves the object again, writes its fog
 * into the caller's block, picks the mesh out of the visual's graphic tree and hands both to the
 * draw. The draw checks the mesh, the per-vertex data and the texture before it touches the frame,
 * then appends indices, vertices, a material and an item that refers to them by position in the
 * frame's arrays.
 */
#include "render/scene/LightmapPass.h"

#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/scene/FogVolumes.h"
#include "render/scene/MaterialPasses.h"
#include "resources/GraphicObjects.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cstring>

namespace Engine::Render {

namespace {

namespace Objects = World::Objects;

// The first twelve bytes of a lightmap vertex element: packed colour, u, v.
constexpr std::uint32_t LightmapElementBytes = 12;
constexpr std::uint32_t LightmapBlendIndex = 13;

// Elements are paired with mesh vertices by index, so the counts must be equal. The stride test
// has to come before the division, which it keeps from dividing by zero. With a stride of 16, 1600
// bytes cover at most 100 vertices.
bool UsableLightmapData(const SecondaryVertexData* data, std::uint32_t vertexCount) {
    return data && data->count == vertexCount && data->stride >= LightmapElementBytes &&
           data->bytes.size() / data->stride >= vertexCount;
}

// Whole triangles of the index groups that lie inside the index list and address vertices below n, as
// frame indices after base; the number appended.
std::size_t AppendLightmapIndices(const MeshGeometry& mesh, std::uint32_t n, std::uint32_t base,
                                  std::vector<std::uint32_t>& out) {
    const std::size_t before = out.size();
    const std::size_t indexCount = mesh.indices.size();
    for (const Resource::MeshElement& group : mesh.subMeshes) {
        // Added in 64 bits so that a large first index plus count cannot wrap and pass the range
        // test.
        const std::uint64_t end = std::uint64_t{group.firstIndex} + group.indexCount;
        // A group that runs past the index list is left out whole, not clipped.
        if (end > indexCount)
            continue;
        // Leftover indices are dropped: a group of 7 gives two triangles and ignores the seventh.
        for (std::uint64_t i = group.firstIndex; i + 3 <= end; i += 3) {
            const std::uint16_t* t = &mesh.indices[i];
            if (t[0] >= n || t[1] >= n || t[2] >= n)
                continue;
            for (int k = 0; k < 3; ++k)
                out.push_back(base + t[k]);
        }
    }
    return out.size() - before;
}

// Copies every mesh vertex in mesh order, even those no triangle uses, because the appended
// indices are the mesh's own numbers plus base.
void AppendLightmapVertices(const MeshGeometry& mesh, const SecondaryVertexData& data, std::vector<SceneVertex>& out) {
    for (std::uint32_t i = 0; i < mesh.vertexCount; ++i) {
        SceneVertex& v = out.emplace_back();
        std::memcpy(v.position, &mesh.streams.positions[3 * std::size_t{i}], sizeof v.position);
        const std::uint8_t* element = data.bytes.data() + std::size_t{i} * data.stride;
        std::memcpy(&v.colour, element, 4);
        std::memcpy(v.uv, element + 4, sizeof v.uv);
        v.secondColour = NeutralSceneColour;
        v.thirdColour = NeutralSceneColour;
        v.skin = SkinInfluences{};
    }
}

// The fog an entry's visual is drawn in: its fog object's record, or without a fog object the fog around
// the camera; zero when that is missing or off.
void LightmapFog(const ObjectVisual& visual, FogRecord& out) {
    // A fog object without a record yields no fog; the camera's fog is not used in its place.
    const FogRecord* source = visual.fogObject ? FindFogRecord(visual.fogObject) : FindFogRecord(nullptr);
    CopyFogRecordIf(out, source, Config::CurrentSettings().video.fogEnabled);
}

} // namespace

void QueueLightmapObject(LightmapQueue& queue, const vur::ziz::GameObject* object,
                         const float (&objectToWorld)[4][4], const float (&objectToClip)[4][4]) {
    LightmapQueueEntry& entry = queue.emplace_back();
    // The entry is already in the queue at this point, so an object that fails the test still
    // takes a slot, which submission skips.
    if (Objects::LivePointer(object))
        entry.object = Objects::SharedFromPointer(object);
    std::memcpy(entry.objectToWorld, objectToWorld, sizeof entry.objectToWorld);
    std::memcpy(entry.objectToClip, objectToClip, sizeof entry.objectToClip);
}

void SubmitLightmapPasses(LightmapQueue& queue, const LightmapDrawOptions& options, FogRecord& fogBlock,
                          SceneFrame& frame) {
    for (const LightmapQueueEntry& entry : queue) {
        // Looked up again because the object may have died since it was queued.
        const vur::ziz::GameObject* object = Objects::LiveGet(entry.object);
        if (!object || !object->visual)
            continue;
        const ObjectVisual& visual = *object->visual;
        LightmapFog(visual, fogBlock);
        DrawLightmapPass(visual, FindMeshGeometry(visual), entry.objectToWorld, entry.objectToClip, options, fogBlock,
                         frame);
    }
    // Also drops the shared references the entries held.
    queue.clear();
}

void DrawLightmapPass(const ObjectVisual& visual, const Resource::MeshRecord* geometry,
                      const float (&objectToWorld)[4][4], const float (&objectToClip)[4][4],
                      const LightmapDrawOptions& options, const FogRecord& fogBlock, SceneFrame& frame) {
    const MeshGeometry* mesh = geometry ? geometry->optimizedGeometry.get() : nullptr;
    if (!mesh || visual.parameters.textureKey == 0)
        return;
    const std::uint32_t n = mesh->vertexCount;
    const SecondaryVertexData* data = visual.secondaryData.get();
    // Positions are three floats per vertex, so the array must hold at least 3 * n of them.
    if (n == 0 || mesh->streams.positions.size() / 3 < n || !UsableLightmapData(data, n))
        return;
    TextureBinding lightmap;
    float colourScale = 1.0f;
    // The scale is required by the call but not used here; the record keeps its default.
    BindTextureKey(lightmap, colourScale, visual.parameters.textureKey);
    if (!lightmap.data)
        return;

    // Both starts must be read before anything is appended: base is the frame index that mesh
    // vertex 0 will get.
    const auto base = static_cast<std::uint32_t>(frame.vertices.size());
    const auto firstIndex = static_cast<std::uint32_t>(frame.indices.size());
    // Indices go first because a result of zero means nothing was appended, so returning here
    // leaves the frame unchanged.
    const std::size_t indexCount = AppendLightmapIndices(*mesh, n, base, frame.indices);
    if (indexCount == 0)
        return;
    AppendLightmapVertices(*mesh, *data, frame.vertices);

    MaterialRecord& record = frame.materials.emplace_back();
    record.texture = lightmap;
    record.passKind = LightmapPass;
    record.blendIndex = LightmapBlendIndex;
    record.depthTest = options.visualFlag24;
    record.depthWrite = 0;
    record.litFlag = 0;
    record.nativeBlend = options.fog && Config::CurrentSettings().video.fogEnabled ? 1 : 0;

    DrawItem& item = frame.lateItems.emplace_back();
    std::memcpy(item.objectToWorld, objectToWorld, sizeof item.objectToWorld);
    std::memcpy(item.objectToClip, objectToClip, sizeof item.objectToClip);
    item.fog = fogBlock;
    item.cullMode = options.cullMode;
    item.firstIndex = firstIndex;
    item.indexCount = static_cast<std::uint32_t>(indexCount);
    // Names the record just added, so it must be computed after that append and before another
    // one.
    item.firstMaterial = static_cast<std::uint32_t>(frame.materials.size() - 1);
    item.materialCount = 1;
}

const Resource::MeshRecord* FindMeshGeometry(const ObjectVisual& visual) {
    const Resource::GraphicObject* tree = visual.graphicTree;
    if (!tree)
        return nullptr;
    if (tree->type == Resource::GraphicMesh)
        return static_cast<const Resource::MeshRecord*>(tree);
    if (tree->type != Resource::GraphicList)
        return nullptr;
    // Only direct children are examined; a list nested in this one is not searched.
    for (const Resource::GraphicObject* child : static_cast<const Resource::ListNode*>(tree)->children)
        if (child && child->type == Resource::GraphicMesh)
            return static_cast<const Resource::MeshRecord*>(child);
    return nullptr;
}

} // namespace Engine::Render
