// Rooms, portals and occluders of a world, as far as the world lists reach them.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

// Takes the room and portal records of an object's modifiers out of the world's spatial records.
void RemovePortalRecords(vur::ziz::GameObject* object);

} // namespace Engine::World
