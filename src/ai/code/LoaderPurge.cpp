/*
 * Detaches and releases script records in two steps, with the loader's own work between them.
 * Steps that free entries walk the owning lists from the back, because freeing shortens the list
 * being walked. Code blocks are detached here but stay in the loader's list.
 */
#include "ai/code/LoaderPurge.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/PointerTokens.h"
#include "ai/machine/Registers.h"
#include "ai/machine/VmHooks.h"
#include "resources/GameResourceLoader.h"

#include <unordered_set>

namespace Engine::AI {
namespace {

// Releases the records of one kind, last first.
template <class T>
void ReleaseAllOwned(Resource::GameResourceLoader& loader,
                     void (*release)(Resource::GameResourceLoader&, T*)) {
    const auto& list = loader.Owned<T>();
    while (!list.empty()) {
        T* entry = list.back().get();
        release(loader, entry);
        // A release may decline and return, as ReleaseVariableSet does while something still names
        // the set. The entry is then still last, and without this forced removal the loop would
        // meet it forever.
        if (!list.empty() && list.back().get() == entry) {
            loader.Unregister(entry);
            loader.Destroy(entry);
        }
    }
}

} // namespace

void BeginLoaderPurge(Resource::GameResourceLoader& loader) {
    ClearPendingLinks();
    for (const auto& block : loader.Owned<CodeBlock>())
        ForgetTokensInRange(block->data.data(), block->data.size());
    for (const auto& bytes : loader.Owned<Resource::ByteArray>())
        ForgetTokensInRange(bytes->bytes.data(), bytes->bytes.size());
    const auto& instances = loader.Owned<Instance>();
    // Counting down keeps the indexes still to come valid after a removal: three instances are
    // visited as 2, 1, 0, and an empty list ends at once.
    for (std::size_t i = instances.size(); i-- > 0;)
        if (Instance* instance = instances[i].get(); !instance->model) {
            loader.Unregister(instance);
            loader.Destroy(instance);
        }
}

void ReleaseLoaderRecords(Resource::GameResourceLoader& loader) {
    if (VmHooks().clearFunctionTable)
        VmHooks().clearFunctionTable();
    ClearPendingLinks();
    // Instances go before models and models before variable sets, since the later releases search
    // the earlier lists for users and would hold back what is still named there.
    ReleaseAllOwned<Instance>(loader, ReleaseInstance);
    ReleaseAllOwned<Model>(loader, ReleaseModel);
    ReleaseAllOwned<VariableSet>(loader, ReleaseVariableSet);

    std::unordered_set<const CodeBlock*> blocks;
    for (const auto& block : loader.Owned<CodeBlock>())
        blocks.insert(block.get());
    ForgetCodeBlocks(blocks);
    ClearCurrentObjectRegisters();
}

} // namespace Engine::AI
