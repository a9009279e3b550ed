// What the renderers draw of an object's model instances: per model slot the model object and the
// indices of the enabled instances that show it.
#pragma once

#include "world/components/modelinstances/ModelInstances.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::World {

struct DrawnModelInstances {
    struct Slot {
        vur::ziz::GameObject* model = nullptr;
        std::vector<std::uint64_t> instances; // in list order
    };
    std::shared_ptr<ModelInstances::State> state; // null when nothing is drawn
    std::array<Slot, ModelInstances::ModelSlotCount> slots;

    // The identity a renderer keeps for instance i of a slot's list.
    ModelInstances::Identity IdentityOf(int slot, std::size_t i) const;
};

// First game only: for an initialised object that carries modifiers and whose first kind-31 modifier is
// active, neither suspended nor held, and has instances, the enabled instances per model slot whose model
// object is live and shown (neither hidden nor removed). Empty otherwise.
DrawnModelInstances CollectModelInstances(const vur::ziz::GameObject& object);

} // namespace Engine::World
