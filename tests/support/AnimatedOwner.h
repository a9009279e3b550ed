// An animated object with bone objects that plays an animation set through the world update: entered
// into the builder's world, its bones lined up along z from the object, the set's animation 0 requested.
#pragma once

#include "animation/sets/AnimationSet.h"
#include "support/WorldBuilder.h"

#include <memory>
#include <vector>

namespace Karnwick::Testing {

// Adds the object at (x, 0, 0) with `bones` bones (bone b at z = 0.1 b; bone `attachedBone` attached to
// the object, none when negative) playing `set` from a slot table kept in `slots`.
vur::ziz::GameObject& AddAnimatedOwner(WorldBuilder& builder, float x, int bones,
                                       Engine::Animation::AnimationSet& set,
                                       std::vector<std::unique_ptr<Engine::Animation::AnimationSlots>>& slots,
                                       int attachedBone = -1);

} // namespace Karnwick::Testing
