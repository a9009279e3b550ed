/*
 * Keeps the script functions' descriptors and ties them to loaded code. Table records register
 * descriptors first; linking then gives each pending body to its descriptor and turns the calls'
 * function ids into descriptor indices. The table owns the descriptors, while code blocks are only
 * pointed to, so a block must be forgotten here before its nodes are freed.
 */
#include "ai/code/FunctionTable.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/PendingReferences.h"
#include "ai/machine/Calls.h"
#include "ai/machine/VmHooks.h"
#include "core/LittleEndian.h"
#include "resources/GameResourceLoader.h"

#include <algorithm>
#include <cstring>

namespace Engine::AI {
namespace {

// The descriptor a body or call node's 16-bit field names: a descriptor index when it lies in [0, count),
// else the function id itself (sign-extended).
FunctionDescriptor* Named(const Node* node) {
    FunctionTable& table = Functions();
    // With 3 descriptors, field 2 means the descriptor at index 2, field 5 means function id 5,
    // and 0xFFFE means id 0xFFFFFFFE.
    const auto field = static_cast<std::int16_t>(node->b);
    std::uint32_t id = static_cast<std::uint32_t>(static_cast<std::int32_t>(field));
    if (field >= 0 && field < table.count)
        id = table.byIndex[static_cast<std::size_t>(field)]->functionId;
    return FindFunction(id);
}

void ClearCache(FunctionDescriptor& descriptor) {
    descriptor.cache = {};
}

} // namespace

FunctionTable& Functions() {
    static FunctionTable table;
    return table;
}

void RegisterFunctionRecord(const std::uint8_t (&record)[88]) {
    FunctionTable& table = Functions();
    const std::uint32_t id = LoadU32(record + 4);
    // The first record with an id wins; later duplicates, and records beyond the capacity, are
    // dropped.
    if (table.byId.count(id) != 0 || table.count >= FunctionTableCapacity)
        return;
    auto descriptor = std::make_unique<FunctionDescriptor>();
    descriptor->index = static_cast<std::uint32_t>(table.count);
    descriptor->functionId = id;
    descriptor->modelKey = LoadU32(record + 8);
    descriptor->fileKey = LoadU32(record + 12);
    // Bytes 24 to 87, the rest of the record, are kept unread.
    std::memcpy(descriptor->carried.data(), record + 24, 64);
    // The position used here equals the index stored above, which linked call nodes rely on.
    table.byIndex[static_cast<std::size_t>(table.count++)] = descriptor.get();
    table.byId.emplace(id, descriptor.get());
    table.owned.push_back(std::move(descriptor));
}

void ClearFunctionTable() {
    FunctionTable& table = Functions();
    // Needs the old count, so it runs before the count is reset.
    std::fill(table.byIndex.begin(), table.byIndex.begin() + table.count, nullptr);
    table.owned.clear();
    table.byId.clear();
    table.count = 0;
    // The stack holds raw pointers to the descriptors just deleted.
    ClearDescriptorStack();
}

FunctionDescriptor* FindFunction(std::uint32_t functionId) {
    const FunctionTable& table = Functions();
    const auto found = table.byId.find(functionId);
    return found == table.byId.end() ? nullptr : found->second;
}

void* LoadFunctionTable(Resource::GameResourceLoader& loader, std::uint32_t identity) {
    std::vector<std::uint8_t> bytes;
    if (!loader.ReadResource(identity, bytes) || bytes.size() < 4)
        return nullptr;
    const std::uint64_t count = LoadU32(bytes.data());
    if (count > (bytes.size() - 4) / 88)
        return nullptr;
    const auto registrar = VmHooks().functionDescriptor;
    if (!registrar)
        return nullptr;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint8_t record[88];
        std::memcpy(record, &bytes[4 + i * 88], 88);
        registrar(record);
    }
    return nullptr;
}

// Bodies whose function has no descriptor are skipped, and such calls keep their field unchanged.
// The pending lists are emptied afterwards, so each node is linked once.
void LinkLoadedFunctions() {
    FunctionTable& table = Functions();
    for (const PendingNode& pending : table.pendingBodies)
        if (FunctionDescriptor* descriptor = Named(pending.node)) {
            descriptor->body = pending.node;
            descriptor->codeBlock = pending.block;
            // The cached end node and frame size belong to the previous body.
            ClearCache(*descriptor);
        }
    for (const PendingNode& pending : table.pendingCalls)
        if (const FunctionDescriptor* descriptor = Named(pending.node))
            pending.node->b = static_cast<std::uint16_t>(descriptor->index);
    ClearDescriptorStack();
    table.pendingBodies.clear();
    table.pendingCalls.clear();
    PendingReferences::WriteKnownValues();
}

void ClearPendingLinks() {
    FunctionTable& table = Functions();
    table.pendingBodies.clear();
    table.pendingCalls.clear();
    PendingReferences::Clear();
}

void ForgetCodeBlock(const CodeBlock* block) {
    ForgetCodeBlocks({block});
}

// Descriptors stay registered and only lose their body, so call nodes holding their indices remain
// valid and a later link can supply new code.
void ForgetCodeBlocks(const std::unordered_set<const CodeBlock*>& blocks) {
    FunctionTable& table = Functions();
    for (std::int32_t i = 0; i < table.count; ++i) {
        FunctionDescriptor& descriptor = *table.byIndex[static_cast<std::size_t>(i)];
        if (blocks.count(descriptor.codeBlock) != 0) {
            descriptor.body = nullptr;
            descriptor.codeBlock = nullptr;
            ClearCache(descriptor);
        }
    }
    const auto inBlocks = [&blocks](const PendingNode& pending) { return blocks.count(pending.block) != 0; };
    // Pending entries point at nodes inside these blocks, and the next link would read and write
    // through them.
    std::erase_if(table.pendingBodies, inBlocks);
    std::erase_if(table.pendingCalls, inBlocks);
}

} // namespace Engine::AI
