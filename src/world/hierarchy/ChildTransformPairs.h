// Two parts of one owner settled together: each gets the child transform and world transform that
// GameObject::ComputeChildTransform gives it, with both products of both parts worked out two at a time in
// 512-bit vectors (a part in each) or in the two halves of 256-bit vectors, whichever is the widest the
// processor has (each part through the same operations in the same order, without fused multiply-adds, so
// the bits are those of one part at a time).
#pragma once

#include "world/objects/GameObject.h"

namespace vur::ziz {

// Settles first and then second on the owner into firstOut and secondOut, as two calls of
// ComputeChildTransform would, and returns true; returns false with nothing changed unless the pair is of the
// plain kind: two different parts, neither attached nor keeping its own world transform nor the owner
// itself nor carrying modifiers, the owner's parts not following it, no scale on either part or the owner,
// and no NaN in their transforms or the owner's inverse; or when the processor lacks the vectors. The owner's
// rows are read once for all pairs settled on one owner record and again after its Forget, which the caller
// calls whenever the owner may have moved.
bool ComputeChildTransformPair(PartOwner& owner, GameObject& first, GameObject& second,
                               Engine::World::TransformValue& firstOut,
                               Engine::World::TransformValue& secondOut);

// The widest width in bits pairs can be settled with on this processor: 512 or 256; 0 when it has neither
// and pairs are never taken. ComputeChildTransformPair settles with it, looked up once at start-up.
unsigned WidestPairBits();

// ComputeChildTransformPair at the given width, 256 or 512 (each of them gives the same bits); false with
// nothing changed at any other width or one wider than WidestPairBits().
bool ComputeChildTransformPairAt(unsigned bits, PartOwner& owner, GameObject& first, GameObject& second,
                                 Engine::World::TransformValue& firstOut,
                                 Engine::World::TransformValue& secondOut);

} // namespace vur::ziz
