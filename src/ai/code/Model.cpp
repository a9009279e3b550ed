/*
 * Loads AI resources as a chain of queued requests and takes the resulting models apart again. The
 * first reader makes an instance and queues its model; the model's reader queues the items,
 * handing over the addresses of its own fields as the places for the results. Release works
 * backwards from the loader's lists: it withdraws the model's own claim, then searches the other
 * owners before freeing something shared.
 */
#include "ai/code/Model.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/PendingReferences.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "ai/machine/PointerTokens.h"
#include "core/LittleEndian.h"
#include "core/strings/TextCase.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace Engine::AI {
namespace {

namespace Requests = Resource::Requests;

bool IsKey(std::uint32_t key) {
    return key != 0 && key != 0xFFFFFFFFu;
}

bool HasTag(const std::uint8_t* item, std::string_view tag) {
    return Text::EqualsIgnoringCase(std::string_view(reinterpret_cast<const char*>(item + 4), 4), tag);
}

// Whether anything of the loader but `except` still runs or names the block.
bool InUseElsewhere(const Resource::GameResourceLoader& loader, const CodeBlock* block, const Model* except) {
    // The block's use count is not consulted; the loader's lists are searched for the pointer
    // itself. Models and variable sets name blocks directly, and instances through their own track
    // lists.
    for (const auto& model : loader.Owned<Model>())
        if (model.get() != except &&
            std::find(model->codeBlocks.begin(), model->codeBlocks.end(), block) != model->codeBlocks.end())
            return true;
    for (const auto& set : loader.Owned<VariableSet>())
        if (std::find(set->tracks.begin(), set->tracks.end(), block) != set->tracks.end() ||
            std::find(set->handlers.begin(), set->handlers.end(), block) != set->handlers.end())
            return true;
    for (const auto& instance : loader.Owned<Instance>())
        if (std::find(instance->tracks.begin(), instance->tracks.end(), block) != instance->tracks.end())
            return true;
    return false;
}

} // namespace

void* LoadModel(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    Instance* instance = loader.Adopt(NewInstance());
    instance->loader = &loader;
    std::vector<std::uint8_t> bytes;
    // An unreadable or short resource still yields an instance: the missing keys count as 0,
    // nothing is queued for them, and the model stays unset.
    if (!loader.ReadResource(identity, bytes))
        bytes.clear();
    const std::uint32_t modelKey = bytes.size() >= 4 ? LoadU32(bytes.data()) : 0;
    const std::uint32_t ownKey = bytes.size() >= 8 ? LoadU32(bytes.data() + 4) : 0;
    if (IsKey(modelKey)) {
        Requests::Enqueue(modelKey, &instance->model, LoadModelItems);
        // Prepared code may already refer to this model key. Binding the same field that the
        // request fills lets linking read the model from there; without such a reference the call
        // does nothing.
        PendingReferences::BindSlot(modelKey, &instance->model);
    }
    if (IsKey(ownKey))
        Requests::Enqueue(ownKey, &instance->ownVariables, LoadVariables);
    return instance;
}

void* LoadModelItems(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    Model* model = loader.Adopt(std::make_unique<Model>());
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes))
        bytes.clear();
    const std::size_t count = bytes.size() / 8;
    std::size_t codeItems = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (HasTag(&bytes[8 * i], ".ofc"))
            ++codeItems;
    // The slots are made at full size before an address is handed out, because a vector that grew
    // later would move them away from their queued requests. Items with key 0 are counted but
    // skipped below: keys 5, 0, 7 fill slots 0 and 1 and leave slot 2 null.
    model->codeBlocks.assign(codeItems, nullptr);
    std::size_t nextBlock = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* item = &bytes[8 * i];
        const std::uint32_t key = LoadU32(item);
        // A skipped item does not advance nextBlock, so the filled slots stay together at the
        // front.
        if (key == 0)
            continue;
        if (HasTag(item, ".ova"))
            Requests::Enqueue(key, &model->variableSet, LoadVariables);
        else if (HasTag(item, ".ofc"))
            Requests::Enqueue(key, &model->codeBlocks[nextBlock++], LoadFunctionCode);
        else if (HasTag(item, ".ttt"))
            Requests::Enqueue(key, nullptr, LoadFunctionTable, Requests::LoadOnly);
    }
    return model;
}

void FreeCodeBlock(Resource::GameResourceLoader& loader, CodeBlock* block) {
    loader.Unregister(block);
    // The block must still exist for these three calls, as they find their entries by its address
    // or by the ranges of its nodes and data.
    PendingReferences::DropPlacesInRange(block->nodes.data(), block->nodes.size() * sizeof(Node));
    ForgetCodeBlock(block);
    ForgetTokensInRange(block->data.data(), block->data.size());
    loader.Destroy(block);
}

void ReleaseModel(Resource::GameResourceLoader& loader, Model* model) {
    if (!model || !loader.Owns(model))
        return;
    // Leaving the loader's index first means that later lookups by key no longer find these
    // blocks, even those that turn out to be shared and stay in memory.
    for (CodeBlock* block : model->codeBlocks)
        if (block)
            loader.Unregister(block);
    loader.Unregister(model);
    // This model is still in the loader's list, and ReleaseVariableSet keeps a set that a listed
    // model names. The field is therefore cleared before the call; otherwise the model would hold
    // on to its own set.
    VariableSet* set = model->variableSet;
    model->variableSet = nullptr;
    ReleaseVariableSet(loader, set);

    // A block that several slots of the model name is released once.
    std::vector<CodeBlock*> blocks = model->codeBlocks;
    std::erase(blocks, nullptr);
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    for (CodeBlock* block : blocks) {
        if (!loader.Owns(block))
            continue;
        if (block->useCount > 0)
            --block->useCount;
        // A block served to another model from the loader's cache counts that model's use here.
        if (InUseElsewhere(loader, block, model)) {
            // With a count of 1 and a second model naming the block, the decrement gives 0 and
            // this line restores 1, so the second model's release can bring it to 0 and free the
            // block.
            block->useCount = std::max<std::int16_t>(block->useCount, 1);
            continue;
        }
        if (block->useCount == 0)
            FreeCodeBlock(loader, block);
    }
    loader.Destroy(model);
}

} // namespace Engine::AI
