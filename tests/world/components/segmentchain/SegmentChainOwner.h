// A segment chain to throw and hang: the shared chain-owner kit (support/SegmentChainKit.h) with one
// segment per child, and a target object beside and below the owner.
//
//   WorldBuilder world(2);
//   SegmentChainOwner chain(world, 6);        // owner at (0, 0, 10), children at z = 10, 8.5, 7, ...
//   chain.AimAtTarget();                      // target at (6, 0, 8)
//   chain.Controller().PlanThrow(0, 1.0f / 60.0f);
#pragma once

#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/objects/ObjectRegistry.h"

#include <cstddef>

namespace Karnwick::Testing {

class SegmentChainOwner {
public:
    SegmentChainOwner(WorldBuilder& world, std::uint32_t segments)
        : kit_(world, SectionOf(segments)), target_(&world.Object().At(6.0f, 0.0f, 8.0f).Enter().Get()) {}

    vur::ziz::GameObject& Owner() { return kit_.Owner(); }
    vur::ziz::GameObject& Child(std::size_t i) { return kit_.Child(i); }
    vur::ziz::GameObject& Target() { return *target_; }
    Engine::World::SegmentChain::Controller& Controller() { return kit_.Chain(); }
    Engine::Math::Vec3 Position(std::size_t i) { return kit_.Position(i); }
    static void Place(vur::ziz::GameObject& object, const Engine::Math::Vec3& p) {
        object.worldTransform.matrix.SetTranslation(p);
    }
    // One step through the per-object entry.
    void Step(float dt) { kit_.Step(dt); }
    void AimAtTarget() { Controller().target = Engine::World::Objects::SharedFromPointer(target_); }

private:
    static SegmentChainSection SectionOf(std::uint32_t segments) {
        SegmentChainSection section;
        section.entries = SegmentEntries(segments);
        return section;
    }

    SegmentChainKit kit_;
    vur::ziz::GameObject* target_ = nullptr;
};

} // namespace Karnwick::Testing
