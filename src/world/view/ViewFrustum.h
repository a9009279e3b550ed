// The view frustum of a camera, built on demand: eye, view direction and four side planes in world
// space, with the detail scale that turns an object's size and distance into its projected size byte.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "world/objects/GameObject.h"
#include "world/objects/TransformValue.h"

#include <cstdint>

namespace Engine::World {

// ContainsBounds option: a sphere's centre turns with the transform's rotation.
inline constexpr std::uint32_t FrustumRotateSphere = 0x1;

struct ViewFrustum {
    Math::Vec3 eye{};
    Math::Vec3 direction{};
    Math::Vec3 planes[4] = {};
    float nearValue = 0.0f;
    float detailScale = 0.0f;
    float detailMaximum = 255.0f;

    // Inside unless the sphere lies wholly outside one side plane.
    bool ContainsSphere(const Math::Vec3& centre, float radius) const;
    // The cube of half-size half around the point: for each side plane, the corner furthest along its
    // normal lies on the inner side.
    bool ContainsCube(const Math::Vec3& point, float half) const { return ContainsSphere(point, half); }
    // The working box (or sphere) of the bounds placed by the transform.
    bool ContainsBounds(const vur::ziz::ObjectBounds& bounds, const TransformValue& transform,
                        std::uint32_t options) const;
    // The projected size, 1 to 255: 255 for missing bounds or a distance that is not positive and finite.
    std::uint8_t DetailLevel(const vur::ziz::ObjectBounds* bounds, bool secondBox,
                             float squaredDistance) const;
};

// The frustum of a view (rows 0-2 its axes: right, back and up, the camera looking along the negated
// second as the renderers do; row 3 the eye) with the field of view v in radians.
ViewFrustum BuildViewFrustum(const Math::Transform::Value& view, float v);

// The camera basis of a view: the identity when the view's axes are within 1e-4 of it, otherwise the
// first axis normalised and the other two rebuilt from it.
void ViewBasis(const Math::Transform::Value& view, Math::Vec3 (&axes)[3]);

} // namespace Engine::World
