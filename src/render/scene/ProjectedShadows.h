// The first game's projected object shadows on the Vulkan path. Every shadow owner (and, for model
// instances, every instance of it) gets a projector with a stable id; the backend keeps one silhouette
// texture per id and redraws it only when a caster draw asks for it. Per frame: the scene build begins
// the frame with the part's size, the visual submission offers every mesh draw as a receiver and as a
// caster, and the scene build then fills the frame's object-shadow part: the live projector ids, the
// caster draws (those of a visual-keyed caster in the order of the frame's items) and, for projectors
// whose casters were drawn, the receiver pieces their bounds touch.
//
// The projectors outlive the frame; ResetSceneScratch drops them with the frame's lists.
#pragma once

#include "render/SceneFrameShadows.h"
#include "render/scene/ShadowCasters.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Engine::Render {
struct SceneFrame;
}

namespace Engine::Render::Shadows {

struct Projector {
    std::uint64_t id = 0;
    std::shared_ptr<vur::ziz::GameObject> owner;
    std::weak_ptr<void> controller; // the owner's shadow-controller parameters
    std::optional<World::ModelInstances::Identity> identity;
    Projection projection; // valid byte aside, the last drawn caster's
    std::uint8_t redraw = 1; // the texture must be redrawn before use
    std::uint8_t stale = 0;  // the receiver draws must be rebuilt
};

struct ProjectedReceiver {
    ProjectedMesh mesh;
    const Resource::MeshRecord* meshRecord = nullptr;
    const vur::ziz::GaoMesh::OptimizedGeometry* optimized = nullptr;
    PositionSource positions; // empty on the shared-geometry path
    std::uint32_t vertexCount = 0;
};

// No visual key: the caster draw goes to the unordered list.
inline constexpr std::uint32_t NoVisualKey = 0xFFFFFFFFu;

struct ProjectedCaster {
    ProjectedMesh mesh;
    std::uint64_t projector = 0; // position in the projector list
    std::uint32_t visualKey = NoVisualKey;
    Projection projection;
    float colour[4] = {}; // red, green, blue of the controller, and 0
};

// The process-wide state: the size of the last frame, the projectors and one frame's collection, with
// the builder's working lists kept so that a warm frame reuses their storage.
struct ProjectedShadowState {
    std::uint32_t sizeKey = 0; // 0: off
    std::uint64_t nextId = 1;  // id 0 reads as no key
    std::vector<Projector> projectors;
    std::vector<ProjectedReceiver> receivers;
    std::vector<ProjectedCaster> casters;

    std::vector<std::vector<ProjectedPiece>> receiverPieces;
    std::vector<std::uint8_t> built;
    std::vector<ProjectedPiece> pieces;
    std::vector<ProjectedPiece> setPieces;
    std::vector<std::pair<std::int32_t, std::uint32_t>> itemPositions; // sequence, first item
    std::vector<std::pair<std::uint64_t, std::uint32_t>> orderedCasters; // item position, caster
    std::vector<ShadowCasterList> spareGeometry;                          // storage of earlier frames' meshes
    std::vector<std::vector<GroupRange>> spareRanges;                     // and of their group ranges
};

// The one instance.
ProjectedShadowState& ProjectedShadows();

// Drops projectors, receivers and casters when the size changes; keeps the projectors whose owner,
// controller and instance still live; asks for a redraw where the controller wants one.
void BeginProjectedShadowFrame(std::uint32_t size);

// One mesh draw of the submission; nothing while the size is 0. owner: the object whose shadow
// controller applies; shadowTransform: the owner's. geometryRef null: the processor path. identity: the
// model instance the draw shows, or null.
void CollectProjectedShadowMesh(const vur::ziz::GameObject& drawn, const vur::ziz::GameObject& owner,
                                const World::TransformValue& transform, const World::TransformValue& shadowTransform,
                                const Math::Matrix4& objectToClip, const Resource::MeshRecord& mesh,
                                const vur::ziz::GaoMesh::OptimizedGeometry* optimized, const PositionSource& positions,
                                const GeometryRef* geometryRef, std::uint32_t vertexCount, std::uint32_t drawFlags,
                                bool receiverOn, bool objectShadowOn, std::uint32_t visualKey,
                                const World::ModelInstances::Identity* identity);

// Fills the part from the frame's collection; `frame`'s items order the visual-keyed casters.
void BuildProjectedShadows(ObjectShadowPart& part, const SceneFrame& frame);

// The mesh's pieces; on the processor path its positions and indices are appended to the part's.
std::vector<ProjectedPiece> MakeProjectedPieces(ObjectShadowPart& part, const ProjectedMesh& mesh);
void MakeProjectedPiecesInto(std::vector<ProjectedPiece>& pieces, ObjectShadowPart& part, const ProjectedMesh& mesh);

// The caster's draws into `list` (the part's unordered or ordered caster draws); the first asks for the
// projector's redraw.
void EmitCasterDraws(ObjectShadowPart& part, const ProjectedCaster& caster, std::vector<ProjectedCasterDraw>& list);

} // namespace Engine::Render::Shadows

namespace Engine::Render {

// Recycles the scene build's scratch and releases every projector, receiver and caster, the size set to 0
// (the id counter runs on).
void ResetSceneScratch();

// Move-assignment of an optional instance identity: engaged to engaged moves the state reference and
// copies index and slot; an empty source empties the target.
void MoveOptionalInstanceIdentity(std::optional<World::ModelInstances::Identity>& target,
                                  std::optional<World::ModelInstances::Identity>& source);

} // namespace Engine::Render
