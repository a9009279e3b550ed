/*
 * Creates AI instances and takes them apart. The record is destroyed last, because the steps
 * before it still read its model, its variables or its address range.
 */
#include "ai/Instance.h"

#include "ai/Model.h"
#include "ai/PendingReferences.h"
#include "ai/VariableSet.h"
#include "resources/GameResourceLoader.h"

namespace Engine::AI {

std::unique_ptr<Instance> NewInstance() {
    return std::make_unique<Instance>();
}

void ReleaseInstance(Resource::GameResourceLoader& loader, Instance* instance) {
    if (!instance || !instance->model || !loader.Owns(instance))
        return;
    // Another instance may have released the model already (instances of one cached model share it).
    if (Model* model = instance->model; loader.Owns(model)) {
        // The comparison sees the count before the decrement, so the model is released as its
        // count goes from 1 to 0.
        if (model->useCount-- == 1) {
            ReleaseModel(loader, model);
        }
    }
    instance->model = nullptr;
    loader.Unregister(instance);
    PendingReferences::UnbindSlotsInRange(instance, sizeof(Instance));
    VariableSet* own = instance->ownVariables;
    instance->ownVariables = nullptr;
    ReleaseVariableSet(loader, own);
    loader.Destroy(instance);
}

} // namespace Engine::AI
