// The camera-zone blocks of modifier kinds 39, 40 and 41. Those kinds keep no block yet, so releasing one
// does nothing; the world teardown still runs it for every modifier.
#pragma once

namespace Engine::World::Components {

struct Modifier;

void ReleaseZoneBlock(Modifier* modifier);

} // namespace Engine::World::Components
