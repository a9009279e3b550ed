/*
 * Creates, prepares and releases script instances. Loading a world resolves the resource request,
 * prepares the model, gives the instance its default and live buffers and ends with a full reset.
 * Release goes the other way: it gives back the model, removes what refers to the instance and
 * destroys it last. Instances can share a model, so the model carries a prepared mark and a use
 * count.
 */
#include "ai/instances/Instance.h"
#include "ai/natives/BitNatives.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/Model.h"
#include "ai/code/PendingReferences.h"
#include "ai/code/PrepareCode.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/InstanceVariables.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::AI {
namespace {

// The model's code and variable set, prepared once per model.
void PrepareModel(Model* model) {
    if (!model || model->prepared)
        return;
    for (CodeBlock* block : model->codeBlocks) {
        // The flag on a block's first node marks the whole block, so a block that was prepared
        // before is not prepared a second time. Empty blocks have no node to carry the flag and
        // are skipped.
        if (!block || block->nodes.empty() || (block->nodes.front().flags & PreparedFlag))
            continue;
        block->nodes.front().flags |= PreparedFlag;
        PrepareCode(*block);
    }
    if (model->variableSet)
        PrepareVariableSet(*model->variableSet);
    model->prepared = 1;
}

} // namespace

Listener Listener::For(vur::ziz::GameObject* object, std::uint32_t handlerKey, std::uint32_t eventIndex) {
    return {handlerKey, eventIndex, object, World::Objects::TokenOf(object)};
}

std::unique_ptr<Instance> NewInstance() {
    return std::make_unique<Instance>();
}

void PrepareInstanceModel(Instance* instance) {
    if (!instance)
        return;
    PrepareModel(instance->model);
    SetUpInstanceVariables(*instance);
}

Instance* LoadWorldInstance(Resource::GameResourceLoader& loader, std::uint32_t key) {
    Instance* instance = nullptr;
    // The request gets the address of this local, so it has to be resolved before the function
    // returns. If the pointer is still null afterwards, the load gave no instance.
    Resource::Requests::Enqueue(key, &instance, LoadModel);
    Resource::Requests::Resolve(loader);
    if (!instance)
        return nullptr;
    Model* model = instance->model;
    PrepareModel(model);

    const VariableSet* set = model ? model->variableSet : nullptr;
    // An empty live buffer means that the variables were not set up yet. Testing it keeps the use
    // count from rising twice for one instance and keeps existing values from being zeroed.
    if (instance->liveVariables.empty() && set && !set->values.empty()) {
        ++model->useCount;
        instance->storedDefaults.assign(set->values.size(), 0);
        instance->liveVariables.assign(set->values.size(), 0);
        instance->defaultsPacked = 0;
        if (instance->ownVariables) {
            MergeOwnVariables(*instance);
            VariableSet* own = instance->ownVariables;
            // The instance lets go of its own set before the release, so it never holds a pointer
            // to a released one.
            instance->ownVariables = nullptr;
            ReleaseVariableSet(loader, own);
        } else {
            instance->storedDefaults = set->values;
        }
    }

    // The world instance starts like any reset instance, with every variable at its default.
    ResetInstanceVariables(instance, true, nullptr);
    return instance;
}

void ReleaseInstance(Resource::GameResourceLoader& loader, Instance* instance) {
    if (!instance || !instance->model || !loader.Owns(instance))
        return;
    // Another instance may have released the model already (instances of one cached model share it).
    if (Model* model = instance->model; loader.Owns(model)) {
        // The count from before the decrement is compared: at 1 the model goes, at 2 it drops to 1
        // and the model stays for the other user.
        if (model->useCount-- == 1) {
            ReleaseModel(loader, model);
        }
    }
    instance->model = nullptr;
    // The selected bit array, the loader's registration and the pending reference slots are tied
    // to the instance's address, so they are dropped while it still exists. Destroy has to come
    // last, as the own variables are still read from the instance before it.
    Natives::ForgetSelectedBitArray(instance);
    loader.Unregister(instance);
    PendingReferences::UnbindSlotsInRange(instance, sizeof(Instance));
    VariableSet* own = instance->ownVariables;
    instance->ownVariables = nullptr;
    ReleaseVariableSet(loader, own);
    loader.Destroy(instance);
}

} // namespace Engine::AI
