// Kind 25: bends a chain of three attached objects (root, middle, end: the owner, its parent and its
// parent's parent) so that the end stays where it is, or as near as the chain reaches. The middle joint
// is placed by the law of cosines and root and middle are turned towards their next joint.
#pragma once

#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

using ThreeLinks = std::array<std::shared_ptr<vur::ziz::GameObject>, 3>;

struct ThreeLinkController {
    // The chain reaches at most reachFactor x (firstLength + secondLength).
    float reachFactor = 1.0f;
    float firstLength = 0.0f;
    float secondLength = 0.0f;
    // Root, middle, end.
    ThreeLinks links;
    // The links' world transforms recorded after animation playback.
    std::array<TransformValue, 3> poses;

    // Takes the links from the owner's attachment and measures the two lengths.
    static void Rebuild(ThreeLinkController& payload, vur::ziz::GameObject& owner);
    // Rebuilds when the end link is gone, then solves; true when the chain was solved.
    static bool Step(ThreeLinkController& payload, vur::ziz::GameObject& owner);
    // The stored links while the end link lives, else the owner's chain as it is now.
    static ThreeLinks Resolve(const ThreeLinkController& payload, vur::ziz::GameObject& owner);
};

// Step and Resolve as free functions, for the frame update's table of kind steps.
bool ThreeLinkControllerStep(ThreeLinkController& payload, vur::ziz::GameObject& owner);
ThreeLinks ThreeLinkControllerResolve(ThreeLinkController& payload, vur::ziz::GameObject& owner);

// The end is the object when it is registered and live; the middle is the end's parent when the end
// is attached, the root the middle's parent likewise. Missing entries are empty.
ThreeLinks ThreeLinkChainOf(vur::ziz::GameObject& object);
// The payload of the object's first kind-25 modifier, when the object is live and carries modifiers.
ThreeLinkController* FindThreeLinkController(vur::ziz::GameObject& object);
// Places the middle joint and turns root and middle. False, with the three objects only refreshed from
// their parents, when the chain is incomplete or invalid, the target is closer than the chain can fold,
// or no bend direction or joint direction exists.
bool SolveThreeLink(vur::ziz::GameObject* root, vur::ziz::GameObject* middle, vur::ziz::GameObject* end,
                    float reachFactor, float firstLength, float secondLength);

} // namespace Engine::World::Components

namespace Engine::World {
// The attachment-parent chain from the object is live, free of cycles and marked attached all the way up.
bool ParentChainIsValid(vur::ziz::GameObject* object);
// Recomposes the world transforms of the object's attached parent chain, highest first; false when an
// object of the chain is dead, met twice or has an invalid attachment chain.
bool RefreshAttachedChain(vur::ziz::GameObject* object);
} // namespace Engine::World
