/*
 * Goes through an object's active parts and stores fresh link poses in the three-link controllers
 * found there. A child has to pass the flag test, the controller lookup, the link check with one
 * attempt at rebuilding, and the chain refresh; failing one of them skips it and leaves its
 * earlier poses in place.
 */
#include "world/components/threelink/ThreeLinkFromAnimation.h"

#include "world/components/threelink/ThreeLinkController.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/StepFields.h"

#include <algorithm>

namespace Engine::World::Components {

void UpdateThreeLinkFromAnimation(vur::ziz::GameObject& object) {
    const auto& children = object.animation.partList.parts;
    const std::size_t active = static_cast<std::uint8_t>(object.ActiveBoneCount());
    const std::size_t n = std::min(active, children.size());
    // Covers the first few children; the main loop then prefetches one further child per turn, at
    // the same distance ahead.
    for (std::size_t i = 0; i < n && i < Objects::StepFieldsAheadOfTests; ++i)
        Objects::PrefetchStepFields(children[i]);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + Objects::StepFieldsAheadOfTests < n)
            Objects::PrefetchStepFields(children[i + Objects::StepFieldsAheadOfTests]);
        vur::ziz::GameObject* child = children[i];
        // Only objects that carry modifiers hold a controller (FindThreeLinkController tests the same).
        if (!child || !(child->flagWord & vur::ziz::ObjectFlags::Behaviour))
            continue;
        ThreeLinkController* controller = FindThreeLinkController(*child);
        if (!controller)
            continue;
        const auto allLive = [&] {
            return std::all_of(controller->links.begin(), controller->links.end(),
                               [](const auto& link) { return Objects::LiveGet(link) != nullptr; });
        };
        if (!allLive())
            ThreeLinkController::Rebuild(*controller, *child);
        // Checked again because Rebuild leaves empty links when the child's chain is too short.
        if (!allLive() || !RefreshAttachedChain(child))
            continue;
        for (int k = 0; k < 3; ++k)
            controller->poses[k] = controller->links[k]->worldTransform;
    }
}

} // namespace Engine::World::Components
