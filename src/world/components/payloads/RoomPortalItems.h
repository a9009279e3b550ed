// What the world uses of kind-36 payloads when it registers rooms, portals and occluder quads.
#pragma once

#include "world/components/payloads/RoomPortalPayload.h"

#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

// The quad across the middle of a box, perpendicular to its smallest extent.
Kind36Quad BuildKind36Quad(const float (&boxMin)[3], const float (&boxMax)[3]);

struct Kind36Items {
    std::vector<vur::ziz::GameObject*> objects;
    bool found = false;
};

// The loaded members of the object's first kind-36 list (empty and unresolved entries left out, each
// member marked as such); found is false while that list has not loaded.
Kind36Items FindKind36Items(vur::ziz::GameObject* object);

} // namespace Engine::World::Components
