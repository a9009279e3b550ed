// Modifier records for tests: a record of a kind with its flag word and a payload, appended to an
// object's modifier list (which frees it with the object).
#pragma once

#include "world/components/framework/Modifier.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/objects/GameObject.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Karnwick::Testing {

inline Engine::World::Components::Modifier& AttachRecord(vur::ziz::GameObject& object, std::uint32_t kind,
                                                         std::uint32_t flags,
                                                         std::shared_ptr<void> payload = nullptr) {
    auto* modifier = new Engine::World::Components::Modifier();
    modifier->kind = kind;
    modifier->flags = flags;
    modifier->owner = &object;
    modifier->payload = std::move(payload);
    object.modifiers.push_back(modifier);
    return *modifier;
}

// A record whose payload is a default-made Payload; returns the payload.
template <class Payload>
Payload& AttachPayload(vur::ziz::GameObject& object, std::uint32_t kind,
                       std::uint32_t flags = Engine::World::Components::ModifierActive) {
    auto payload = std::make_shared<Payload>();
    Payload& stored = *payload;
    AttachRecord(object, kind, flags, std::move(payload));
    return stored;
}

// A kind-37 value animator as a step leaves it: its slot, output A 0.25 and output B -0.5 and frame index
// 128 with the valid bytes given, changed set.
struct AnimatorOutputs {
    std::uint32_t slot = 0;
    bool aValid = false;
    bool bValid = false;
    bool frameValid = false;
};
inline Engine::World::Components::ValueAnimator&
AttachValueAnimator(vur::ziz::GameObject& object, std::uint32_t flags, const AnimatorOutputs& outputs) {
    auto& animator = AttachPayload<Engine::World::Components::ValueAnimator>(object, 37, flags);
    animator.value = outputs.slot;
    animator.outputA = 0.25f;
    animator.outputAValid = outputs.aValid ? 1 : 0;
    animator.outputB = -0.5f;
    animator.outputBValid = outputs.bValid ? 1 : 0;
    animator.frameIndex = 128;
    animator.frameValid = outputs.frameValid ? 1 : 0;
    animator.changed = 1;
    return animator;
}

} // namespace Karnwick::Testing
