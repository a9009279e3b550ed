/*
 * Turns a machine fault into log output and then ends the program. FatalVMError drives the
 * sequence: it copies the registers into a FatalReport, logs that as one line, dumps the node's
 * owner, the nodes around the current one and the call stack, and hands over to EndAfterFatalLine.
 * The dumps read the shared Regs, the function table and the descriptor stack directly, so they
 * describe the machine as it stands when they run. Work the machine keeps outside the registers
 * has to be written back before a fault is raised, or the output shows stale values.
 */
#include "ai/machine/Fatal.h"

#include "ai/code/CodeBlock.h"
#include "ai/code/FunctionTable.h"
#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "ai/machine/Calls.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Registers.h"
#include "ai/machine/VmHooks.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"

#include <algorithm>
#include <cstdlib>

namespace Engine::AI {
namespace {

constexpr const char* Tag = "fatal-builtin";

// Null means the program really ends. Once set, it stays in force for later faults until
// SetFatalExitForTesting replaces it.
FatalExit fatalExit = nullptr;

// The resource key of a loaded object: 0 without a loader or object, 0xFFFFFFFF when the loader does not
// know it.
std::uint32_t KeyOf(const void* object) {
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    if (!loader || !object)
        return 0;
    return loader->KeyOfObject(object).value_or(0xFFFFFFFFu);
}

// The block of the loader's, then of the function table's descriptors, whose node array holds the node.
const CodeBlock* OwnerOf(const Node* node) {
    if (const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
        for (const auto& block : loader->Owned<CodeBlock>())
            if (block->Holds(node))
                return block.get();
    // This second pass still finds an owner when there is no loader, or when a descriptor refers
    // to a block the loader does not list.
    const FunctionTable& table = Functions();
    for (std::int32_t i = 0; i < table.count; ++i)
        if (const CodeBlock* block = table.byIndex[static_cast<std::size_t>(i)]->codeBlock;
            block && block->Holds(node))
            return block;
    return nullptr;
}

// What the dumps show of a descriptor: -1, -1, 0, 0 and null for an empty entry.
struct DescriptorLine {
    int functionId = -1;
    int index = -1;
    std::uint32_t modelKey = 0;
    std::uint32_t fileKey = 0;
    const void* body = nullptr;
};

// A null descriptor gives the default line, so DumpCallStack can print an empty stack entry
// without a test of its own.
DescriptorLine LineOf(const FunctionDescriptor* d) {
    if (!d)
        return {};
    return {static_cast<int>(d->functionId), static_cast<int>(d->index), d->modelKey, d->fileKey, d->body};
}

} // namespace

FatalReport GatherFatalReport(int table, std::uint16_t slot, const Node* node) {
    FatalReport report;
    report.table = table;
    report.slot = slot;
    // The id stays -1 for faults outside a handler table, because IdOfSlot knows tables 2, 3 and 4
    // and these faults carry table 0.
    report.id = IdOfSlot(table, slot);
    report.track = Regs.track;
    // Outside a script call there is no innermost descriptor, and -1 then stands for the function
    // id.
    const FunctionDescriptor* call = InnermostCall();
    report.functionId = call ? static_cast<std::int32_t>(call->functionId) : -1;
    report.trackKey = KeyOf(Regs.codeBlock);
    report.worldKey = KeyOf(Regs.worldA);
    // KeyOf accepts null, but reading the model goes through worldA first, so this line needs its
    // own test.
    report.modelKey = Regs.worldA ? KeyOf(Regs.worldA->model) : 0;
    report.objectKey = KeyOf(Regs.currentObject);
    report.objectToken = ObjectTokenOf(Regs.currentObject);
    report.valueCount = Regs.valueCount;
    report.arenaTop = Regs.arenaTop;
    report.argCount = Regs.argCount;
    report.argBytes = Regs.argBytes;
    report.node = node;
    return report;
}

// A null node prints as a=0, b=0 and t=FF. Kind 0 is a real node kind (a constant), so zero in the
// last field would look like a node that exists.
void ReportFatal(const char* message, const FatalReport& r) {
    const Node* node = r.node;
    Log::Error(Log::Format(
        "FATAL ai VM: %s; table=%d index=%u id=%d track=%d trackKey=0x%08X fn=%d world=0x%08X model=0x%08X "
        "objectKey=0x%08X objectToken=0x%08X values=%d arena=0x%X args=%d/0x%X node=%p {a=%08X b=%04X "
        "t=%02X}",
        message ? message : "unimplemented", r.table, static_cast<unsigned>(r.slot), r.id, r.track,
        r.trackKey, r.functionId, r.worldKey, r.modelKey, r.objectKey, r.objectToken, r.valueCount,
        static_cast<unsigned>(r.arenaTop), r.argCount, static_cast<unsigned>(r.argBytes),
        static_cast<const void*>(node), node ? node->a : 0u, node ? static_cast<unsigned>(node->b) : 0u,
        node ? static_cast<unsigned>(node->kind) : 0xFFu));
}

void DumpNodeOwner(const Node* node) {
    const CodeBlock* block = OwnerOf(node);
    if (!block) {
        Log::InfoFormatted("ai dev[owner]: node %p - owner not found", static_cast<const void*>(node));
        return;
    }
    // Without a loader KeyOf returns 0 even for a block that was found through the function table.
    // The line shows 0xFFFFFFFF in that case, the same value as for a block the loader does not
    // know.
    Log::InfoFormatted(
        "ai dev[owner]: node %p = key 0x%08X id=%u node %zu; worldA=%p worldB=%p currentObject=%p "
        "selectedObject=%p",
        static_cast<const void*>(node), KeyOf(block) == 0 ? 0xFFFFFFFFu : KeyOf(block), block->functionId,
        block->IndexOf(node), static_cast<const void*>(Regs.worldA), static_cast<const void*>(Regs.worldB),
        static_cast<const void*>(Regs.currentObject), static_cast<const void*>(Regs.selectedObject));
    const FunctionTable& table = Functions();
    // Several descriptors can refer to the same block, so the listing stops after eight lines.
    // Descriptors without a body are skipped and do not use up that limit.
    int shown = 0;
    for (std::int32_t i = 0; i < table.count && shown < 8; ++i) {
        const FunctionDescriptor* d = table.byIndex[static_cast<std::size_t>(i)];
        if (d->codeBlock != block || !d->body)
            continue;
        const DescriptorLine line = LineOf(d);
        Log::InfoFormatted("ai dev[owner]: descriptor fn id=%d idx=%d model=0x%08X file=0x%08X body=%p",
                           line.functionId, line.index, line.modelKey, line.fileKey, line.body);
        ++shown;
    }
}

void DumpNodeListing() {
    // The listing is centred on the register's current node, not on the node passed to
    // FatalVMError. The two can differ: the in-line runner may commit the last node it ran and
    // then report a fault at a later one.
    const Node* node = Regs.currentNode;
    if (!node) {
        Log::InfoFormatted("ai dev[%s]: no node context", Tag);
        return;
    }
    // The running block is tried first and the function table after it. The loader's blocks are
    // not searched here, so a node that DumpNodeOwner places can still be reported as being in no
    // known fn.
    const CodeBlock* block = Regs.codeBlock && Regs.codeBlock->Holds(node) ? Regs.codeBlock : nullptr;
    const FunctionTable& table = Functions();
    for (std::int32_t i = 0; !block && i < table.count; ++i)
        if (const CodeBlock* b = table.byIndex[static_cast<std::size_t>(i)]->codeBlock; b && b->Holds(node))
            block = b;
    if (!block) {
        Log::InfoFormatted("ai dev[%s]: node %p is in no known fn", Tag, static_cast<const void*>(node));
        return;
    }
    const std::size_t n = block->IndexOf(node);
    const std::size_t count = block->nodes.size();
    Log::InfoFormatted("ai dev[%s]: fn id=%u track %d node #%zu (of %zu)", Tag, block->functionId, Regs.track,
                       n, count);
    // The block holds the node, so count is at least 1 and count - 1 cannot wrap. With n = 20 and
    // count = 22, n + 2 is cut to 21.
    const std::size_t last = std::min(n + 2, count - 1);
    // Up to 16 nodes before the current one give the context. The test on n keeps the unsigned
    // subtraction from wrapping: n = 5 starts at 0, while n = 20 starts at 4.
    for (std::size_t i = n < 16 ? 0 : n - 16; i <= last; ++i) {
        const Node& at = block->nodes[i];
        Log::InfoFormatted("ai dev[%s]:  %c%3zu a=%08X b=%04X t=%02X", Tag, i == n ? '>' : ' ', i, at.a,
                           static_cast<unsigned>(at.b), static_cast<unsigned>(at.kind));
    }
}

void DumpCallStack() {
    if (Regs.callDepth <= 0) {
        Log::InfoFormatted("ai dev[%s]: empty call stack", Tag);
        return;
    }
    // The depth is capped so that a counter beyond StackCapacity does not lead the loop past the
    // stack's last entry.
    const std::int32_t depth = std::min(Regs.callDepth, StackCapacity);
    for (std::int32_t i = 0; i < depth; ++i) {
        const DescriptorLine line = LineOf(DescriptorStack[i]);
        Log::InfoFormatted("ai dev[%s]: call[%d] fn id=%d idx=%d model=0x%08X file=0x%08X body=%p", Tag, i,
                           line.functionId, line.index, line.modelKey, line.fileKey, line.body);
    }
}

// The fatal line goes out before the dumps walk blocks and tables, so it is already logged if one
// of them runs into trouble. The message's fallback is repeated at the end because the exit
// function receives the message directly, not through ReportFatal.
void FatalVMError(int table, std::uint16_t slot, const Node* node, const char* message) {
    ReportFatal(message, GatherFatalReport(table, slot, node));
    DumpNodeOwner(node);
    DumpNodeListing();
    DumpCallStack();
    EndAfterFatalLine(message ? message : "unimplemented");
}

void EndAfterFatalLine(const char* message) {
    // An exit function that throws leaves here with the log still open. One that returns falls
    // through to the abort, which keeps the noreturn promise.
    if (fatalExit)
        fatalExit(message);
    // abort runs no destructors or atexit handlers, so the log has to be closed before it.
    Log::Close();
    std::abort();
}

void SetFatalExitForTesting(FatalExit exit) {
    fatalExit = exit;
}

} // namespace Engine::AI
