// What the room and occluder records of a world take from the kind-36 components of their owners: the
// kind-36 items of a room owner and the occluder quad of an occluder's volume. The kind-36 item lists are
// not read from object data yet: an owner has none, and an occluder volume gives a zero quad (a zero
// normal, so the occluder pass skips it) until the component code fills them.
#pragma once

#include "world/GameObject.h"
#include "world/components/RoomPortalPayload.h"

#include <optional>
#include <vector>

namespace Engine::World::Components {

// The kind-36 items of the object, when it has such a list.
std::optional<std::vector<vur::ziz::GameObject*>> FindKind36Items(const vur::ziz::GameObject& object);

// The occluder quad of an object volume (four corners relative to the position, then the normal).
Kind36Quad BuildOccluderQuad(const vur::ziz::ObjectBounds& volume);

} // namespace Engine::World::Components
