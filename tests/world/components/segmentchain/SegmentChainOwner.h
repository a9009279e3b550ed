// A segment-chain owner for the throw and script-function tests: an owner with child objects that
// carries a kind-48 modifier, its segments bound to children hanging one rest length apart below it, and
// a target object.
//
//   WorldBuilder world(2);
//   SegmentChainOwner chain(world, 6);        // owner at (0, 0, 10), children at z = 8.5, 7, ...
//   chain.Controller().PlanThrow(0, 1.0f / 60.0f);
#pragma once

#include "support/WorldBuilder.h"
#include "world/ObjectRegistry.h"
#include "world/components/Modifier.h"
#include "world/components/segmentchain/SegmentChain.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class SegmentChainOwner {
public:
    SegmentChainOwner(WorldBuilder& world, std::size_t segments, Engine::Math::Vec3 at = {0.0f, 0.0f, 10.0f})
        : at_(at) {
        owner_ = &world.Object(vur::ziz::ObjectFlags::Animated | vur::ziz::ObjectFlags::Behaviour)
                      .At(at.x, at.y, at.z)
                      .Get();
        owner_->state.active = 1;
        owner_->SetChildTransformCount(static_cast<std::uint32_t>(segments), true);
        for (std::size_t i = 0; i < segments; ++i) {
            vur::ziz::GameObject& child = world.Object().At(at.x, at.y, at.z - Spacing * static_cast<float>(i)).Get();
            child.state.active = 1;
            owner_->childObjects[i] = &child;
            children_.push_back(&child);
        }
        modifier_ = Engine::World::Components::NewModifier();
        modifier_->kind = Engine::World::SegmentChain::Kind;
        modifier_->owner = owner_;
        auto controller = Engine::World::SegmentChain::CreateController(owner_);
        controller->Bind(*modifier_);
        modifier_->payload = controller;
        owner_->modifiers.push_back(modifier_);
        target_ = &world.Object().At(at.x + 6.0f, at.y, at.z - 2.0f).Get();
        ObjectBuilder(world.World(), *owner_).Enter();
        for (vur::ziz::GameObject* child : children_)
            ObjectBuilder(world.World(), *child).Enter();
        ObjectBuilder(world.World(), *target_).Enter();
    }

    static constexpr float Spacing = 1.5f;

    vur::ziz::GameObject& Owner() { return *owner_; }
    vur::ziz::GameObject& Child(std::size_t i) { return *children_.at(i); }
    vur::ziz::GameObject& Target() { return *target_; }
    Engine::World::Components::Modifier& Record() { return *modifier_; }
    Engine::World::SegmentChain::Controller& Controller() {
        return *Engine::World::Components::PayloadAs<Engine::World::SegmentChain::Controller>(*modifier_);
    }
    Engine::Math::Vec3 Position(std::size_t i) const {
        return children_.at(i)->worldTransform.matrix.Translation();
    }
    static void Place(vur::ziz::GameObject& object, const Engine::Math::Vec3& p) {
        object.worldTransform.matrix.SetTranslation(p);
    }
    // The chain aims at the target object.
    void AimAtTarget() { Controller().target = Engine::World::Objects::SharedFromPointer(target_); }

private:
    Engine::Math::Vec3 at_;
    vur::ziz::GameObject* owner_ = nullptr;
    vur::ziz::GameObject* target_ = nullptr;
    std::vector<vur::ziz::GameObject*> children_;
    Engine::World::Components::Modifier* modifier_ = nullptr;
};

} // namespace Karnwick::Testing
