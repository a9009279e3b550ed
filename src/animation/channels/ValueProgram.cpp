#include "animation/channels/ValueProgram.h"

#include "ai/machine/Fatal.h"
#include "ai/machine/IdMap.h"
#include "ai/machine/Interpreter.h"
#include "ai/machine/Registers.h"
#include "ai/machine/VmHooks.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/GameObject.h"

#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

namespace Engine::Animation {
namespace ValueKeys {
namespace {

constexpr std::size_t NodeBytes = 8;
constexpr std::uint8_t OperatorCode = 2;
constexpr std::uint8_t LibraryCode = 3;
constexpr std::uint8_t ConstantCode = 1;
constexpr std::uint8_t EndCode = 31;

std::uint16_t IdAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at + 4] | bytes[at + 5] << 8);
}

std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

bool IsReferenceType(std::uint16_t id) {
    return id == 39 || id == 40 || id == 42 || id == 43 || id == 47;
}

// Node codes whose 16-bit field is no id: markers, string indexes and function ids.
bool KeepsId(std::uint8_t code) {
    return code == 16 || code == 17 || code == 18 || code == 24 || code == 27 || code == 28 || code == 29;
}

// The a field of the second node after the last operator before the first qualifying native call.
void FindLeadingArgument(std::span<const std::uint8_t> bytes, Program& program) {
    std::size_t remembered = 0;
    for (std::size_t at = 0; at + NodeBytes <= bytes.size(); at += NodeBytes) {
        const std::uint8_t code = bytes[at + 7];
        if (code == OperatorCode) {
            remembered = at + NodeBytes;
            continue;
        }
        if (code == EndCode)
            return;
        if (code != LibraryCode)
            continue;
        const std::uint16_t id = IdAt(bytes, at);
        if (id == 6000)
            continue;
        if ((id == 12505 || id == 12518 || id == 12524) && remembered + 2 * NodeBytes <= bytes.size()) {
            program.leadingArgument = WordAt(bytes, remembered + NodeBytes);
            program.found = 1;
        }
        return;
    }
}

} // namespace

std::shared_ptr<Program> BuildProgram(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % NodeBytes != 0)
        throw std::invalid_argument("Incomplete animation value node");
    auto program = std::make_shared<Program>();
    FindLeadingArgument(bytes, *program);
    std::size_t end = 0;
    bool terminated = false;
    for (; end < bytes.size(); end += NodeBytes)
        if (bytes[end + 7] == EndCode) {
            terminated = true;
            break;
        }
    if (!terminated)
        throw std::invalid_argument("Unterminated animation value program");
    program->nodes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end + NodeBytes));
    std::uint8_t* nodes = program->nodes.data();
    for (std::size_t at = 0; at < end; at += NodeBytes) {
        const std::uint8_t code = nodes[at + 7];
        std::uint16_t id;
        std::memcpy(&id, nodes + at + 4, 2);
        if (code == ConstantCode && IsReferenceType(id))
            program->constants.push_back({at, id, WordAt(program->nodes, at)});
        if (!KeepsId(code)) {
            const std::uint16_t mapped = AI::IdMapEntry(id);
            std::memcpy(nodes + at + 4, &mapped, 2);
        }
        nodes[at + 7] = static_cast<std::uint8_t>(AI::IdMapEntry(code) & 0xFF);
    }
    return program;
}

} // namespace ValueKeys

namespace {

// Puts the script machine's registers back however the run ends.
class SavedRegisters {
public:
    SavedRegisters() : saved_(AI::Regs) {}
    ~SavedRegisters() { AI::Regs = saved_; }
    SavedRegisters(const SavedRegisters&) = delete;
    SavedRegisters& operator=(const SavedRegisters&) = delete;

private:
    AI::Registers saved_;
};

// The object the program runs on, or null when a bone channel's bone is missing.
vur::ziz::GameObject* ProgramTarget(const Channel& channel, vur::ziz::GameObject* animated) {
    if (channel.boneIndex == 0xFFFF)
        return channel.target ? channel.target : animated;
    if (!channel.target || !(channel.target->flagWord & vur::ziz::ObjectFlags::Animated))
        return nullptr;
    return BoneObject(*channel.target, channel.boneIndex);
}

// The node copies of the runs in progress, one buffer per nesting level (a program's natives can step
// animations that run programs again). Buffers stay for the next run at their level, so a step does not
// allocate; the deque keeps outer levels' buffers in place while a nested level adds one.
std::deque<std::vector<AI::Node>> NodeBuffers;
std::size_t RunDepth = 0;

class NodeBufferLease {
public:
    NodeBufferLease() {
        if (NodeBuffers.size() <= RunDepth)
            NodeBuffers.emplace_back();
        nodes_ = &NodeBuffers[RunDepth++];
    }
    ~NodeBufferLease() { --RunDepth; }
    NodeBufferLease(const NodeBufferLease&) = delete;
    NodeBufferLease& operator=(const NodeBufferLease&) = delete;

    std::vector<AI::Node>& Nodes() { return *nodes_; }

private:
    std::vector<AI::Node>* nodes_;
};

} // namespace

bool RunValueProgram(KeyRecord& key) {
    SteppingContext& context = Context();
    Channel* channel = context.channel;
    ChannelState* state = context.channelState;
    if (!channel || !state)
        return false;
    if (context.guard && !(channel->flags & ChannelFlags::RunsGuarded))
        return false;
    const std::shared_ptr<ValueKeys::Program> program = key.program;
    if (!program)
        return false;
    vur::ziz::GameObject* target = ProgramTarget(*channel, context.animatedObject);
    if (!target) {
        AI::Regs.worldA = nullptr;
        AI::Regs.worldB = nullptr;
        return false;
    }

    // Each run binds the reference constants into its own copy of the nodes.
    NodeBufferLease lease;
    std::vector<AI::Node>& nodes = lease.Nodes();
    nodes.resize(program->nodes.size() / sizeof(AI::Node));
    std::memcpy(nodes.data(), program->nodes.data(), nodes.size() * sizeof(AI::Node));
    for (const ValueKeys::ReferenceConstant& constant : program->constants)
        nodes[constant.offset / sizeof(AI::Node)].a =
            AI::ResolveReferenceValue(constant.typeCode, constant.value);

    std::uint32_t result = 0;
    if (!nodes.empty()) {
        SavedRegisters saved;
        AI::Regs.worldA = nullptr;
        AI::Regs.worldB = nullptr;
        AI::Regs.currentObject = target;
        AI::Regs.selectedObject = target;
        AI::Regs.resumeSlot = nullptr;
        AI::Regs.codeBlock = nullptr;
        AI::Regs.codeBegin = nodes.data();
        AI::Regs.codeEnd = nodes.data() + nodes.size();
        const std::int32_t base = AI::Regs.arenaTop + AI::NestedRunOffset;
        AI::Regs.arenaTop = base;
        AI::Regs.valueCount += AI::NestedRunOffset;

        // A program that opens with a zero constant and operator 2054 starts at its third node.
        AI::Node* node = nodes.data();
        if (nodes.size() >= 2 && nodes[0].a == 0 && nodes[1].kind == AI::Kind::Operator &&
            nodes[1].b == AI::IdMapEntry(2054))
            node += 2;
        while (!AI::IsStatus(node) && node->kind != AI::Kind::EndOfBlock) {
            AI::Node* next = AI::DispatchNode(node);
            if (!AI::IsStatus(next) && !AI::InCode(next))
                AI::FatalVMError(AI::NoTable, node->b, node, "next node outside its code block");
            node = next;
        }
        // The run's result is the first value it left above its base.
        if (AI::Regs.arenaTop > base && base >= 0 && base + 4 <= AI::ValueAreaBytes)
            std::memcpy(&result, AI::Stack.area + base, 4);
    }
    state->selector = result;
    return true;
}

} // namespace Engine::Animation
