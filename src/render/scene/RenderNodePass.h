// Script-created render-manager nodes in the Vulkan frame: world-space nodes through their geometry
// generators and the mesh append, screen-space nodes (envelope screens, the glyph grid, glyph quads, object
// sprites and slot panels) through the screen-space draws, and nodes that show a game object through the
// scene build's callback, which places the object at the node with PlaceAttachedObject.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "render/SceneFrame.h"
#include "render/nodes/RenderManagerNode.h"

#include <functional>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct GraphicObject;
}

namespace Engine::Render {

struct Material;

// Called with each drawn node that shows a game object (type 17).
using NodeObjectCallback = std::function<void(vur::ziz::RenderManagerNode&)>;
// Draws a placed object.
using AttachedObjectCallback = std::function<void(vur::ziz::GameObject&)>;
// Turns a screen point (x, y in 0..1, z the view depth) into a world position.
using NodePointCallback = std::function<Math::Vec3(const Math::Vec3&)>;

// What the generators read of the frame: the camera transform (its rows the camera's axes, its fourth row
// the reference point of the streak ribbons) and the screen rectangle of the screen-space types.
using NodeFrameContext = vur::ziz::RenderManagerNode::DrawInput;

// Every node of the list in order; nodes that are not Active, or are Suspended, are skipped. camera is the
// view matrix: its rotation's first two columns are the camera axes that the billboard types face and
// that the items' normal-to-UV rows follow.
void SubmitRenderManagerNodes(const vur::ziz::NodeList& list, const Math::Matrix4& camera,
                              const Math::Matrix4& viewProjection, const NodeFrameContext& context,
                              SceneFrame& frame, const NodeObjectCallback& nodeCallback);

// Draws a screen-space node and returns true; false for any other node, or when the frame has no
// viewport.
bool SubmitScreenNode(vur::ziz::RenderManagerNode& node, SceneFrame& frame);

// The material of a slot panel's image: the entry of the owner's material list (index 0 for an index
// outside the list), or the single material.
Material* SlotMaterial(Resource::GraphicObject* materials, std::int32_t index);

// Draws the object shown by a type-17 node at the node's place: its offset added to the object's position
// (flag 0x100), its offset taken as a screen point (flag 0x200), or its offset as the position. The
// object's position and shown byte are put back afterwards.
void PlaceAttachedObject(vur::ziz::RenderManagerNode& node, const AttachedObjectCallback& objectCallback,
                         const NodePointCallback& pointCallback);

// The world point of a screen point (x, y in 0..1, z the view depth) seen through the projection from a
// camera placed by the transform (its per-row scale applied when its scale flag is set).
Math::Vec3 UnprojectNodePoint(const Math::Vec3& point, const Math::Matrix4& projection,
                              const Math::Transform::Value& camera, const Math::Transform::Flags& flags);

} // namespace Engine::Render
