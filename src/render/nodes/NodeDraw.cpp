/*
 * Decides whether and how a render node is drawn, builds the mesh of a node drawn as one record,
 * and picks the graphic it shows. DrawKindOf sorts nodes by flags, envelope, type and owner.
 * BuildGeometry asks it again before dispatching on the type, so a caller that skipped the test
 * still gets cleared geometry and false. FrameOf stands apart from both and resolves a node's
 * visual to a single resource.
 */
#include "render/nodes/RenderManagerNode.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;

bool NeedsOwner(std::uint8_t type) {
    switch (type) {
    case 2: case 4: case 5: case 6: case 9: case 12: case 13: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

// The owner is live and was seen by the last view pass.
bool OwnerVisible(const GameObject* owner) {
    // Holding the shared pointer keeps the owner alive while its projected size is read.
    const std::shared_ptr<GameObject> live = Engine::World::Objects::SharedFromPointer(owner);
    return live && live->bytes.projectedSize != 0;
}

// BuildGeometry takes row 0 as the right axis, row 1 as the up axis and row 3 as the eye position.
Vec3 CameraRow(const Engine::Math::Transform::Value& camera, int row) {
    return {camera.m[row][0], camera.m[row][1], camera.m[row][2]};
}

} // namespace

RenderManagerNode::DrawKind RenderManagerNode::DrawKindOf(const RenderManagerNode& node) {
    if (!(node.flags & Active) || (node.flags & Suspended))
        return DrawKind::None;
    // Tested before the type, so a node with an envelope never reaches the type list or the owner
    // test.
    if (node.envelope.mode != 0)
        return DrawKind::Envelope;
    switch (node.type) {
    case 17:
    case 23:
    case 24:
        return DrawKind::Elsewhere;
    // Apart from 4 and 5, which are drawn as batches, these types must match the cases of
    // BuildGeometry; a type listed here alone would be a Record without a mesh.
    case 1: case 2: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 18:
    case 19: case 20: case 21: case 22:
        break;
    default:
        return DrawKind::None;
    }
    if (NeedsOwner(node.type) && !OwnerVisible(node.owner))
        return DrawKind::None;
    return node.type == 4 || node.type == 5 ? DrawKind::Batches : DrawKind::Record;
}

bool RenderManagerNode::BuildGeometry(Geometry& out, const RenderManagerNode& node, const DrawInput& input,
                                      Geometry&& scratch) {
    if (DrawKindOf(node) != DrawKind::Record) {
        Geometry::Clear(out);
        return false;
    }
    const auto& camera = input.camera;
    const Vec3 right = CameraRow(camera, 0);
    const Vec3 up = CameraRow(camera, 1);
    switch (node.type) {
    case 1: BuildGeometryType1(out, node.beam, camera); break;
    case 2: BuildGeometryType2(out, node.curvedBeam, camera); break;
    case 6: BuildGeometryType6(out, node.billboards, right, up, std::move(scratch)); break;
    case 7: BuildGeometryType7(out, node.screenGrid, input.screen); break;
    case 8: BuildGeometryType8(out, node.segment, camera); break;
    case 9: BuildGeometryType9(out, node.ribbons, CameraRow(camera, 3), std::move(scratch)); break;
    case 10: BuildGeometryType10(out, node.wedges, std::move(scratch)); break;
    case 12: BuildGeometryType12(out, node.sliceMesh); break;
    case 13: BuildGeometryType13(out, node.turnedBillboards, right, up, std::move(scratch)); break;
    case 18: BuildGeometryType18(out, node.rayBurst, camera); break;
    case 19: BuildGeometryType19(out, node.screenQuads, input.screen); break;
    case 20: BuildGeometryType20(out, node.orientedQuads, std::move(scratch)); break;
    case 21: BuildGeometryType21(out, node.axialBillboard, camera); break;
    case 22: BuildGeometryType22(out, node.sizedBillboards, right, up, std::move(scratch)); break;
    default: Geometry::Clear(out); return false;
    }
    // A generator that was given no drawable items leaves no indices, which counts as nothing to
    // draw.
    return !out.indices.empty();
}

RenderManagerNode::Frame RenderManagerNode::FrameOf(const RenderManagerNode& node, std::int32_t batchFrame) {
    const Engine::Resource::GraphicObject* visual = node.visual;
    if (!visual || visual->type != Engine::Resource::GraphicList)
        return {true, visual};
    std::int32_t i = 0;
    if (node.type == 13)
        i = node.turnedBillboards.frameIndex;
    else if (node.type == 22)
        i = node.sizedBillboards.frameIndex;
    else if (node.type == 4 || node.type == 5)
        i = batchFrame;
    // A negative index means show nothing, reported by the false flag, whereas an empty list below
    // gives true with a null graphic.
    if (i < 0)
        return {false, nullptr};
    const auto& items = static_cast<const Engine::Resource::ListNode*>(visual)->children;
    if (items.empty())
        return {true, nullptr};
    // An index past the end holds the last child: with 4 children, index 9 gives min(9, 3) = 3.
    // The empty test above keeps size() - 1 from wrapping.
    return {true, items[std::min(static_cast<std::size_t>(i), items.size() - 1)]};
}

} // namespace vur::ziz
