// Choosing a segment chain's mode: the reset of the motion state that every change but the hang makes,
// and the set-up that each mode needs before the step carries it out (detaching, re-attaching, planning
// a throw, capturing the animated poses, laying out the hang). The animated and hang set-ups are the
// controller's SetUpAnimated and SetUpHang.
#pragma once

#include <cstdint>

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::World::SegmentChain {

class Controller;

// Binds the chain first when the step never has; does nothing unless owner, anchor and every segment
// object are live, nor for the hang without a live target. A mode above 9 only resets the motion state.
// Ends, while the time-rewind recorder records, by marking the owner's recorder entry as changed.
void SelectMode(Controller& chain, Components::Modifier& modifier, std::uint32_t mode, std::uint32_t options,
                float dt);

// The owner's animation hold flag.
void SetOwnerHold(Controller& chain, bool on);

} // namespace Engine::World::SegmentChain
