// Modifier records for tests: a record of a kind with its flag word and a payload, appended to an
// object's modifier list (which frees it with the object).
#pragma once

#include "world/components/framework/Modifier.h"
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

} // namespace Karnwick::Testing
