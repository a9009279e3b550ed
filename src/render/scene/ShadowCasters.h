// The triangles of a mesh as the object shadows need them: the posed positions and the qualifying
// index groups (casters drawn into a shadow texture, receivers the shadow is laid onto), and for
// alpha-tested materials the texture, alpha reference and texture coordinate of every corner. Both
// renderers build their shadow geometry with these, under the same group rules.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "render/SceneFrameShadows.h"
#include "render/scene/ShadowVolumes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace vur::ziz::GaoMesh {
struct OptimizedGeometry;
}
namespace Engine::Resource {
struct GraphicObject;
struct MeshRecord;
}
namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Render::Shadows {

struct BatchMaterial {
    const Resource::Textures::Texture* texture = nullptr;
    std::uint8_t alphaReference = 0;
    std::uint8_t alphaTestKind2 = 0;
    std::uint8_t switchA = 0; // layer flag 0x1
    std::uint8_t switchB = 0; // layer flag 0x2
};

// Three vertices per triangle, unindexed, so that a backend appends them to one shared list as they are.
struct CasterBatch {
    std::vector<ShadowVertex> vertices;
    BatchMaterial material;
};

struct GroupRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct IndexRange {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::vector<ShadowVertex> vertices; // always empty
    const Resource::Textures::Texture* texture = nullptr;
    std::uint8_t alphaReference = 0;
    std::uint8_t alphaTestKind2 = 0;
    std::uint8_t switchA = 0;
    std::uint8_t switchB = 0;
};
static_assert(sizeof(IndexRange) == 48);

// The mesh's shared scene geometry as the visual submission placed it in the frame.
struct GeometryRef {
    std::int32_t geometry = -1;
    std::uint32_t firstSkinBone = 0xFFFFFFFFu; // none: unskinned
};

// The mesh's positions as posed this frame, three floats per vertex.
using PositionSource = std::function<const std::vector<float>&()>;

} // namespace Engine::Render::Shadows

namespace Engine::Render {

// Untextured casters use positions and indices; textured casters use batches.
struct ShadowCasterList {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<Shadows::CasterBatch> batches;

    // Copies the positions and indices and takes the batches.
    void MoveAssign(ShadowCasterList& source);
    bool Empty() const { return indices.empty() && batches.empty(); }
};

} // namespace Engine::Render

namespace Engine::Render::Shadows {

// Depth shadows of the third game.
struct ShadowMesh {
    std::shared_ptr<vur::ziz::GameObject> object; // empty unless registered and live
    Math::Matrix4 objectToWorld;
    Math::Matrix4 objectToClip;
    Math::Matrix4 worldToObject; // zero unless the caller fills it
    float cameraLocal[3] = {};   // zero unless the caller fills it
    Volume volume;
    std::uint8_t flags[3] = {}; // draw-flag bits 24, 11 and 13
    ShadowCasterList geometry;
    std::optional<GeometryRef> gpuGeometry;
    std::vector<IndexRange> ranges;
};

// Projected shadows of the first game.
struct ProjectedMesh {
    std::shared_ptr<vur::ziz::GameObject> object;
    Math::Matrix4 objectToWorld;
    Math::Matrix4 objectToClip;
    Volume volume;
    std::uint8_t flags[3] = {};
    ShadowCasterList geometry;
    std::optional<GeometryRef> gpuGeometry;
    std::vector<GroupRange> groupRanges;
};

// The part's geometry (nothing when the data is bad: a group out of range, a count not a multiple of 3,
// an index at or past vertexCount, too few positions). An empty source throws std::bad_function_call.
ShadowCasterList BuildCasterList(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                                 const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                                 const PositionSource& positions, std::uint32_t vertexCount, bool receiversOnly,
                                 bool textured);
// The same into `out`, whose storage is reused.
void BuildCasterListInto(ShadowCasterList& out, const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                         const vur::ziz::GaoMesh::OptimizedGeometry* optimized, const PositionSource& positions,
                         std::uint32_t vertexCount, bool receiversOnly, bool textured);
// A list from `spare` (its storage kept, its contents for BuildCasterListInto to replace) or a new one.
ShadowCasterList TakeSpareGeometry(std::vector<ShadowCasterList>& spare);
// Moves a list that holds storage into `spare`.
void KeepSpareGeometry(std::vector<ShadowCasterList>& spare, ShadowCasterList& list);
// material: a single material (kind 5) or null.
BatchMaterial MakeBatchMaterial(const Resource::GraphicObject* material, bool receiversOnly, bool textured);
// The qualifying groups as index ranges, adjacent ones merged.
std::vector<GroupRange> MergedGroupRanges(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                                          const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                                          bool receiversOnly, bool excludeUnshadowed);
// The qualifying groups as index ranges with their materials.
std::vector<IndexRange> TexturedGroupRanges(const vur::ziz::GameObject* object, const Resource::MeshRecord& mesh,
                                            const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                                            bool receiversOnly, bool textured);
// The same two into `out`, whose storage is reused.
void MergedGroupRangesInto(std::vector<GroupRange>& out, const vur::ziz::GameObject* object,
                           const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                           bool receiversOnly, bool excludeUnshadowed);
void TexturedGroupRangesInto(std::vector<IndexRange>& out, const vur::ziz::GameObject* object,
                             const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                             bool receiversOnly, bool textured);
// A list from `spare` with its storage kept (emptied), or a new one; and a list's storage back to `spare`.
template <typename T> std::vector<T> TakeSpareList(std::vector<std::vector<T>>& spare) {
    if (spare.empty())
        return {};
    std::vector<T> list = std::move(spare.back());
    spare.pop_back();
    list.clear();
    return list;
}
template <typename T> void KeepSpareList(std::vector<std::vector<T>>& spare, std::vector<T>& list) {
    if (list.capacity() != 0)
        spare.push_back(std::move(list));
    list = {};
}

// The header of a mesh record; its geometry starts empty.
ShadowMesh MakeShadowMesh(const vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                          const Math::Transform::Flags& transformFlags, const Math::Matrix4& objectToClip,
                          std::uint32_t drawFlags);
ProjectedMesh MakeProjectedMesh(const vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                                const Math::Transform::Flags& transformFlags, const Math::Matrix4& objectToClip,
                                std::uint32_t drawFlags);

// Draw flag of a mesh draw that receives object shadows.
inline constexpr std::uint32_t ReceivesObjectShadows = 0x10000;

// Bits 24, 11 and 13 of a draw-flag word, in that order.
void PackDrawFlags(std::uint8_t (&out)[3], std::uint32_t drawFlags);

} // namespace Engine::Render::Shadows
