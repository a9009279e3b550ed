// Where both renderers' strand draws take their inputs: a kind-23 modifier's shape is the vertex list of
// its object's visual mesh (points 0 to 2 the source triangle, 4 to 6 the target), its second object the
// modifier's context object, and the camera the frame's camera as a world transform.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::FX::EffectGeometry {

// The positions of the object's visual mesh (a mesh, or the first level of a level set) as points, copied
// into scratch; empty without a mesh or with a position list that is not three floats a vertex.
std::span<const Math::Vec3> StrandShapeOf(const vur::ziz::GameObject& object,
                                          std::vector<Math::Vec3>& scratch);

// The camera's world transform from a view matrix (world to view): its inverse, whose rows are the
// camera's right, up and depth axes and its position; identity when the view cannot be inverted.
World::TransformValue CameraOfView(const Math::Matrix4& view);

// Builds the strands of a kind-23 modifier of the object for the camera (EffectGeometry::Build); false
// without a kind-23 payload or when nothing was built. The quads are in the payload's StrandState.
bool BuildModifierStrands(const vur::ziz::GameObject& object, World::Components::Modifier& modifier,
                          const World::TransformValue& camera);

} // namespace Engine::FX::EffectGeometry
