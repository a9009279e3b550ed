// What animation playback asks of the three-link reach controllers of an object's children.
#pragma once

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

// Records the poses of the three links of each child's controller from the animated pose. The three-link
// controller is not built yet: nothing is recorded.
void UpdateThreeLinkFromAnimation(vur::ziz::GameObject& object);

} // namespace Engine::World::Components
