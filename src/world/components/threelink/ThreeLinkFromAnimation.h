// What animation playback asks of the three-link reach controllers of an object's children.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

// For each active child that carries a three-link controller: rebinds the controller's links when one is
// gone, and, when all three live and the child's attached chain refreshes, records the links' animated
// world transforms as the controller's poses.
void UpdateThreeLinkFromAnimation(vur::ziz::GameObject& object);

} // namespace Engine::World::Components
