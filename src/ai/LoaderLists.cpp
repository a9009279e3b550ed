#include "ai/LoaderLists.h"

#include "resources/GameResourceLoader.h"

#include <algorithm>

namespace Engine::AI {

// Idle forms until the script machine is built: no script object is ever made, so the lists stay empty;
// the releases still take an entry out of its list so that the loader's purge always ends.

namespace {

template <class T> void RemoveFrom(std::vector<T*>& list, T* entry) {
    const auto it = std::find(list.begin(), list.end(), entry);
    if (it != list.end())
        list.erase(it);
}

} // namespace

bool RefersToFunctionSet(const ModelInstance*) {
    return true;
}
void DestroyModelInstance(ModelInstance*) {}

void ReleaseInstance(Resource::GameResourceLoader& loader, ModelInstance* model) {
    loader.Unregister(model);
    RemoveFrom(loader.Models(), model);
}

void ReleaseLoadedFunctionSet(Resource::GameResourceLoader& loader, LoadedFunctionSet* set) {
    loader.Unregister(set);
    RemoveFrom(loader.FunctionSets(), set);
}

void ReleaseLoadedDataSet(Resource::GameResourceLoader& loader, LoadedDataSet* set) {
    loader.Unregister(set);
    RemoveFrom(loader.DataSets(), set);
}

void ForgetTokensInRange(const void*, std::size_t) {}
void ClearLoadTimeTokens() {}
void ClearCurrentObjectRegisters() {}

std::uint32_t TokenFromPointer(const void*) {
    return 0;
}

void InitIdTables() {}

NodeIdCopies& InterpreterNodeIds() {
    static NodeIdCopies copies;
    return copies;
}

std::uint16_t IdTableNodeId(int) {
    return 0;
}

void FunctionDescriptor(const std::uint8_t (&)[88]) {}

} // namespace Engine::AI
