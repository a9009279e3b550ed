/*
 * Answers what an object is showing and whether that can be drawn or picked as triangles.
 * CurrentGeometry picks the level in view, CurrentMesh narrows it to a mesh, MeshBuffersOf hands
 * out spans over that mesh's arrays, and the material tests decide which elements count.
 * PassesGeometryTest chains these steps for one object, while ShowsTriangles searches a whole
 * geometry tree regardless of the level in view. Nothing is copied or cached here, so the spans
 * stay valid only as long as the mesh's own arrays do.
 */
#include "debug/inspector/ObjectGeometry.h"

#include "debug/inspector/ObjectBits.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::Debug {
namespace {

constexpr std::uint32_t HiddenLayerExtraFlag = 0x10000;
constexpr std::uint32_t DisabledLayerFlag = 0x800;
constexpr std::uint8_t DataTextureType = 4;
constexpr int LevelCount = 6;
constexpr int NestedGroupDepth = 8;

// The two reserved keys are turned away before any lookup. Find is asked first, and Resolve only
// runs when its answer is not good enough.
bool UsableTexture(std::uint32_t key) {
    if (key == 0 || key == 0xFFFFFFFFu)
        return false;
    if (const Resource::Textures::Texture* found = Resource::Textures::Find(key)) {
        if (found->width != 0 && found->height != 0)
            return true;
        // A texture of this type counts by its data alone, so its width and height may be zero.
        if (found->type == DataTextureType && !found->pixels.empty())
            return true;
    }
    const Resource::Textures::Texture* resolved = Resource::Textures::Resolve(key);
    return resolved && resolved->width != 0 && resolved->height != 0;
}

bool Buffers(std::span<const float> positions, std::uint32_t declaredVertices,
             std::span<const std::uint16_t> indices, std::span<const Resource::MeshElement> elements,
             MeshBuffers& out) {
    // Takes the smaller of what the array holds and what is declared, so an index below the count
    // always has its three floats: 30 floats with 12 declared vertices give 10.
    const auto vertices =
        static_cast<std::uint32_t>(std::min<std::size_t>(positions.size() / 3, declaredVertices));
    if (vertices < 3 || indices.size() < 3 || elements.empty())
        return false;
    // Written only on success; after a false return the caller's record is untouched, which lets
    // MeshBuffersOf try a second source with the same one.
    out = {positions, vertices, indices, elements};
    return true;
}

bool GroupShowsTriangles(const Resource::GraphicObject* geometry, int depth) {
    if (!geometry)
        return false;
    if (geometry->type == Resource::GraphicMesh)
        return HasTriangles(*static_cast<const Resource::MeshRecord*>(geometry));
    // The depth limit ends the recursion even if a group leads back to itself. Groups at depths 0
    // to 7 are opened; at depth 8 a mesh still counts but a further group does not.
    if (geometry->type != Resource::GraphicLevels || depth >= NestedGroupDepth)
        return false;
    const auto* group = static_cast<const Resource::LevelNode*>(geometry);
    const int count = std::min<int>(group->childCount, LevelCount);
    for (int i = 0; i < count; ++i)
        if (GroupShowsTriangles(group->children[i], depth + 1))
            return true;
    return false;
}

} // namespace

const Resource::GraphicObject* CurrentGeometry(const vur::ziz::GameObject& object) {
    if (!(object.flagWord & ObjectBits::Visual) || !object.visual)
        return nullptr;
    const Resource::GraphicObject* tree = object.visual->graphicTree;
    if (!tree || tree->type != Resource::GraphicLevels)
        return tree;
    const auto* group = static_cast<const Resource::LevelNode*>(tree);
    const int count = std::min<int>(group->childCount, LevelCount);
    // Without this, the fallback to the last level would read index -1.
    if (count == 0)
        return nullptr;
    // The first match wins, so the order of the levels matters. With thresholds 50, 20 and 5, a
    // projected size of 30 fails 50 < 30, passes 20 < 30 and shows level 1; a size of 3 passes
    // none and shows the last level.
    for (int i = 0; i < count; ++i)
        if (group->thresholds[i] < object.bytes.projectedSize)
            return group->children[i];
    return group->children[count - 1];
}

const Resource::MeshRecord* CurrentMesh(const vur::ziz::GameObject& object) {
    const Resource::GraphicObject* geometry = CurrentGeometry(object);
    return geometry && geometry->type == Resource::GraphicMesh
               ? static_cast<const Resource::MeshRecord*>(geometry)
               : nullptr;
}

std::span<const std::uint16_t> MeshBuffers::IndicesOf(const Resource::MeshElement& element) const {
    // Added in 64 bits so that a large first index plus the count cannot wrap round to a small end
    // and pass the check.
    const std::uint64_t end = std::uint64_t{element.firstIndex} + element.indexCount;
    if (end > indices.size())
        return {};
    return indices.subspan(element.firstIndex, element.indexCount);
}

bool MeshBuffersOf(const Resource::MeshRecord& mesh, MeshBuffers& out) {
    if (const vur::ziz::GaoMesh::OptimizedGeometry* replacement = mesh.optimizedGeometry.get())
        if (Buffers(replacement->streams.positions, replacement->vertexCount, replacement->indices,
                    replacement->subMeshes, out))
            return true;
    // A negative count becomes 0 before the cast; cast directly it would turn into a huge unsigned
    // number and no longer limit anything.
    const auto declared = static_cast<std::uint32_t>(std::max(mesh.vertexCount, 0));
    return Buffers(mesh.positions, declared, mesh.positionIndices, mesh.elements, out);
}

// Looks only at whether the replacement has elements, not at its vertices or indices.
// MeshBuffersOf asks for more, so for a replacement with elements but fewer than 3 vertices it
// falls back to the mesh while this list remains the replacement's.
std::span<const Resource::MeshElement> TriangleTestElements(const Resource::MeshRecord& mesh) {
    const vur::ziz::GaoMesh::OptimizedGeometry* replacement = mesh.optimizedGeometry.get();
    if (replacement && !replacement->subMeshes.empty())
        return replacement->subMeshes;
    return mesh.elements;
}

bool HasTriangles(const Resource::MeshRecord& mesh) {
    const vur::ziz::GaoMesh::OptimizedGeometry* replacement = mesh.optimizedGeometry.get();
    const bool replaced = replacement && !replacement->subMeshes.empty();
    const std::uint32_t state =
        replaced ? replacement->vertexCount : static_cast<std::uint32_t>(mesh.vertexCount);
    if (state == 0)
        return false;
    const std::span<const Resource::MeshElement> elements = TriangleTestElements(mesh);
    return std::any_of(elements.begin(), elements.end(),
                       [](const Resource::MeshElement& element) { return element.indexCount >= 3; });
}

// Stricter than testing the bones pointer alone: a skin with an empty list gives false here.
bool HasBones(const Resource::MeshRecord& mesh) {
    return mesh.bones && !mesh.bones->bones.empty();
}

bool UsableMaterial(const Render::Material& material) {
    // One visible layer with a usable texture is enough. The flags are tested first, so hidden and
    // disabled layers cause no texture lookup.
    return std::any_of(material.layers.begin(), material.layers.end(),
                       [](const Render::MaterialLayer& layer) {
                           return !(layer.extraFlags & HiddenLayerExtraFlag) &&
                                  !(layer.layerFlags & DisabledLayerFlag) && UsableTexture(layer.textureKey);
                       });
}

const Render::Material* UsableElementMaterial(const Resource::GraphicObject* materials,
                                              const Resource::MeshElement& element) {
    // The cast is needed only because MaterialElement takes a non-const pointer; the result is
    // handed on as const.
    const Render::Material* material =
        Render::MaterialElement(const_cast<Resource::GraphicObject*>(materials), element.material);
    return material && UsableMaterial(*material) ? material : nullptr;
}

bool PassesGeometryTest(const vur::ziz::GameObject& object) {
    const Resource::MeshRecord* mesh = CurrentMesh(object);
    if (!mesh || !HasTriangles(*mesh))
        return false;
    // The visual needs no null check here, because CurrentMesh returns a mesh only for an object
    // that has one.
    const Resource::GraphicObject* materials = object.visual->materialTree;
    if (!materials)
        return false;
    const std::span<const Resource::MeshElement> elements = TriangleTestElements(*mesh);
    return std::any_of(elements.begin(), elements.end(), [materials](const Resource::MeshElement& element) {
        return element.indexCount >= 3 && UsableElementMaterial(materials, element);
    });
}

bool ShowsTriangles(const Resource::GraphicObject* geometry) {
    return GroupShowsTriangles(geometry, 0);
}

} // namespace Engine::Debug
