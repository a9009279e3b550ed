// View visibility: which objects of a world one view cannot see, decided with the world's rooms and
// portals (world/view/Portals.h). Starting in the room that holds the camera, the query follows the portals
// that face the camera through ever narrower view pyramids and hides the objects of rooms that no
// visible portal leads into; in the third game it also hides objects wholly behind an occluder quad.
//
// The answer is a hidden byte per object and pass: pass 0 (the simulation) writes the bit-17 state
// boolean, pass 1 (the renderers) its copy in the view bytes. Main thread only.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <cstdint>

namespace Engine::World {

struct Portal;

// A point p is inside a side plane when normal . (p - eye) is not below the threshold; the eye plane has
// the forward direction as its normal.
struct ViewPyramid {
    Math::Vec3 planes[4] = {};
    Math::Vec3 eye{};
    Math::Vec3 forward{};
    float threshold = 0.0f;
};

// Clip bits: the volume crosses the eye plane, or a side plane.
inline constexpr std::uint8_t ClipEyePlane = 0x1;
inline constexpr std::uint8_t ClipSidePlane = 0x2;

// Header flags the query writes.
inline constexpr std::uint8_t SeenThroughPortal = 0x80;
inline constexpr std::uint8_t OnRoomBoundary = 0x40;

// The pyramid of a view (rows 0-2 the camera's axes: right, back and up, looking along the negated second
// as the renderers do; row 3 the eye) with the half-angle fov / 2 both ways.
ViewPyramid FirstViewPyramid(const Math::Transform::Value& view, float fov);
// True when the box [min, max] lies wholly outside; sets clip bits for the planes it crosses.
bool TestBoxAgainstPyramid(const ViewPyramid& pyramid, const Math::Vec3& max, const Math::Vec3& min,
                           std::uint8_t* clipBits);
// True when the object's volume lies wholly outside; an object without volume never does.
bool TestObjectAgainstPyramid(const ViewPyramid& pyramid, vur::ziz::GameObject& object);
// The pyramid whose side planes pass through the eye and the portal's corners.
ViewPyramid NarrowPyramidThroughPortal(const ViewPyramid& pyramid, const Portal& portal,
                                       const Math::Transform::Value& view);

// Writes the hidden bytes of the pass, header bits 0x80 and 0x40, the in-room booleans and the rooms'
// object lists for one view. Null world or view does nothing.
void QueryObjectsInView(vur::ziz::WorldContainer* world, const Math::Transform::Value* view, float fov,
                        int pass);

// The hidden byte of an object for a pass.
std::uint8_t& HiddenByte(vur::ziz::GameObject& object, int pass);

} // namespace Engine::World
