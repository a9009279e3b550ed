// The third game's shadow maps on the Vulkan path: while the scene frame's objects are submitted, every
// mesh draw is offered to the collector (as a receiver when its draw flags ask for it, as a caster into
// the depth shadow of the object whose shadow controller applies); after submission the builder groups
// the casters by controller into one map each, rendered from above the owner, and lays each map onto the
// receivers its bounds touch, keeping only the receiver triangles whose lit face the camera sees.
#pragma once

#include "render/SceneFrameShadows.h"
#include "render/scene/ShadowCasters.h"
#include "world/objects/TransformValue.h"

#include <memory>
#include <vector>

namespace Engine::Render::Shadows {

struct ShadowMapReceiver {
    ShadowMesh mesh;
    const Resource::MeshRecord* meshRecord = nullptr;
    const vur::ziz::GaoMesh::OptimizedGeometry* optimized = nullptr;
    PositionSource positions; // empty on the shared-geometry path
    std::uint32_t vertexCount = 0;
};

struct ShadowMapCaster {
    ShadowMesh mesh;
    std::shared_ptr<vur::ziz::GameObject> owner;
    std::shared_ptr<void> controller; // the owner's shadow-controller parameters: one map per block
    World::TransformValue ownerTransform;
};

struct ShadowPiece {
    std::uint32_t first = 0;
    std::uint32_t material = 0;
    std::uint32_t count = 0;
    std::int32_t geometry = -1; // -1: vertices of the part's own list
};

// One frame's collection; the scene build keeps it in its per-frame scratch. The builder's own working
// lists live beside it so that a warm frame reuses their storage.
struct ShadowMapLists {
    std::vector<ShadowMapReceiver> receivers;
    std::vector<ShadowMapCaster> casters;
    // Empties the collection; the geometry storage of its meshes is kept for the next frame's.
    void Clear() {
        for (ShadowMapReceiver& r : receivers) {
            KeepSpareGeometry(spareGeometry, r.mesh.geometry);
            KeepSpareList(spareRanges, r.mesh.ranges);
        }
        for (ShadowMapCaster& c : casters) {
            KeepSpareGeometry(spareGeometry, c.mesh.geometry);
            KeepSpareList(spareRanges, c.mesh.ranges);
        }
        receivers.clear();
        casters.clear();
    }

    std::vector<Projection> projections;
    std::vector<const void*> handled;
    std::vector<std::vector<ShadowPiece>> receiverPieces;
    std::vector<std::uint8_t> built;
    std::vector<ShadowPiece> pieces;
    std::vector<ShadowCasterList> spareGeometry;
    std::vector<std::vector<IndexRange>> spareRanges;
    std::vector<ShadowMapDraw> casterDraws;
    std::vector<ShadowMapDraw> receiverDraws;
};

// One mesh draw of the submission. transform: the draw's; shadowTransform: the owner's (the
// submission's override when it has one). geometryRef null: the processor path.
void CollectShadowMapMesh(ShadowMapLists& lists, const vur::ziz::GameObject& drawn, const vur::ziz::GameObject& owner,
                          const World::TransformValue& transform, const World::TransformValue& shadowTransform,
                          const Math::Matrix4& objectToView, const Math::Matrix4& objectToClip,
                          const Resource::MeshRecord& mesh, const vur::ziz::GaoMesh::OptimizedGeometry* optimized,
                          const PositionSource& positions, const GeometryRef* geometryRef, std::uint32_t vertexCount,
                          std::uint32_t drawFlags, bool objectShadowOn);

// Fills the part's maps (its size already set) from the frame's collection.
void BuildShadowMaps(ShadowMapLists& lists, ShadowMapPart& part, const float lightPosition[3],
                     const ShadowLight& light);

// Whether a and b lie on the same side of the triangle's plane (a point on the plane counts for either).
bool SegmentOnOneSide(const float p0[3], const float p1[3], const float p2[3], const float a[3], const float b[3]);

// The mesh's materials and pieces, its own vertices appended to the part's on the processor path.
std::vector<ShadowPiece> MakeShadowPieces(ShadowMapPart& part, const ShadowMesh& mesh);
void MakeShadowPiecesInto(std::vector<ShadowPiece>& pieces, ShadowMapPart& part, const ShadowMesh& mesh);
// Receiver draws of one mesh into a map's list; a and b: the camera and the light in the mesh's space.
void AppendReceiverDraws(ShadowMapPart& part, std::vector<ShadowMapDraw>& list, const ShadowMesh& receiver,
                         const std::vector<ShadowPiece>& pieces, const Math::Matrix4& objectToShadow,
                         const float a[3], const float b[3]);

} // namespace Engine::Render::Shadows
