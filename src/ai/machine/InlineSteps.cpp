#include "ai/machine/InlineSteps.h"

#include "ai/hooks/ScriptHooks.h"
#include "ai/machine/CallArguments.h"
#include "ai/machine/Calls.h"
#include "ai/machine/Fatal.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/Operators.h"

#include <cstring>
#include <optional>

namespace Engine::AI {
namespace {

using InlineState::enabled;

// Operator slots run in line.
namespace Slot {
constexpr std::uint16_t PushArgument = 12;
constexpr std::uint16_t TakeArgument = 13;
constexpr std::uint16_t PushArgumentToo = 18;
constexpr std::uint16_t Assign = 21;
constexpr std::uint16_t Increment = 24;
constexpr std::uint16_t Decrement = 25;
constexpr std::uint16_t Equal = 30;
constexpr std::uint16_t GreaterEqual = 31;
constexpr std::uint16_t LessEqual = 32;
constexpr std::uint16_t Greater = 33;
constexpr std::uint16_t Less = 34;
constexpr std::uint16_t NotEqual = 35;
constexpr std::uint16_t Subtract = 36;
constexpr std::uint16_t Add = 37;
constexpr std::uint16_t Multiply = 38;
constexpr std::uint16_t Jump = 52;
constexpr std::uint16_t TakeJumpIfZero = 55;
constexpr std::uint16_t TakeJumpIfNonZero = 56;
} // namespace Slot

constexpr bool StartsInline(std::uint16_t slot) {
    return ((InlineState::OperatorSlots >> slot) & 1u) != 0;
}
static_assert(StartsInline(Slot::PushArgument) && StartsInline(Slot::TakeArgument) &&
              StartsInline(Slot::PushArgumentToo) && StartsInline(Slot::Assign) &&
              StartsInline(Slot::Increment) && StartsInline(Slot::Decrement) && StartsInline(Slot::Equal) &&
              StartsInline(Slot::NotEqual) && StartsInline(Slot::Subtract) && StartsInline(Slot::Add) &&
              StartsInline(Slot::Multiply) && StartsInline(Slot::Jump) &&
              StartsInline(Slot::TakeJumpIfZero) && StartsInline(Slot::TakeJumpIfNonZero) &&
              !StartsInline(Slot::Multiply + 1) && !StartsInline(Slot::Jump - 1));

// Whether an operator node runs the machine's own operator of its slot.
bool OwnOperator(const Node& node, std::uint16_t slot) {
    return node.kind == Kind::Operator && node.b == slot &&
           OperatorTable[slot] == Operators::MachineOperatorTable[slot];
}
bool IsCompare(std::uint16_t slot) {
    return slot >= Slot::Equal && slot <= Slot::NotEqual;
}
bool IsConstantArithmetic(std::uint16_t slot) {
    return slot == Slot::Add || slot == Slot::Subtract || slot == Slot::Multiply;
}

template <std::uint16_t Compare> bool HoldsFor(std::int32_t a, std::int32_t b) {
    if constexpr (Compare == Slot::Equal)
        return a == b;
    else if constexpr (Compare == Slot::GreaterEqual)
        return a >= b;
    else if constexpr (Compare == Slot::LessEqual)
        return a <= b;
    else if constexpr (Compare == Slot::Greater)
        return a > b;
    else if constexpr (Compare == Slot::Less)
        return a < b;
    else
        return a != b;
}

// A comparison slot (30 to 35) on two ints.
bool Holds(std::uint16_t slot, std::int32_t a, std::int32_t b) {
    const bool results[6] = {a == b, a >= b, a <= b, a > b, a < b, a != b};
    return results[slot - Slot::Equal];
}

std::uint32_t Arithmetic(std::uint16_t slot, std::uint32_t a, std::uint32_t b) {
    return slot == Slot::Add ? a + b : slot == Slot::Subtract ? a - b : a * b;
}

std::uint32_t Word(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
void SetWord(std::uint8_t* at, std::uint32_t v) {
    std::memcpy(at, &v, 4);
}
bool IsWordType(std::uint16_t type) {
    return type < TypeCount && TypeClasses[type] == ValueClass::Word;
}

// Sequences checked once and run again without their checks, keyed by their first node: what they
// checked (the nodes, their place in the code, the operator table) holds until code other than the
// machine's own in-line steps and calls runs, which starts a new epoch; the locals base they were checked
// with is kept with them. Only the checks on the stack's counters and on the call arguments are made again.
enum class Known : std::uint8_t {
    // Compare-and-branch by comparison, in the order of the comparison slots.
    EqualBranch,
    GreaterEqualBranch,
    LessEqualBranch,
    GreaterBranch,
    LessBranch,
    NotEqualBranch,
    StepLocal,
    Jump,
    LocalArgument,
    ConstantArithmetic,
    LocalFromArgument,
    ArgumentArithmetic
};
struct KnownSequence {
    const Node* node = nullptr;
    std::uint64_t epoch = 0;
    Node* target = nullptr;
    std::int64_t localsBase = 0;
    Known what = Known::Jump;
};
constexpr std::size_t KnownCount = 64;
KnownSequence known[KnownCount];

// Call nodes checked once, with their callee and whether the hooks watch its int constants, under the
// same rule as the sequences: they hold in their own epoch only.
// A call whose arguments, or whose body, are one known sequence that ends at their end node runs that
// sequence straight, without looking it up: its kind and the locals base it was checked with are kept
// with the call (as a sequence, only in the epoch they were checked in).
struct PlannedPart {
    Known what = Known::Jump; // Jump: nothing planned
    std::int64_t localsBase = 0;
};
struct KnownCall {
    const Node* node = nullptr;
    std::uint64_t epoch = 0;
    FunctionDescriptor* callee = nullptr;
    Node* codeBegin = nullptr; // the node array of the callee's block
    std::int64_t codeSize = 0;
    bool constantHooks = false;
    bool planned = false; // the parts below were looked for
    PlannedPart arguments;
    PlannedPart body;
};
KnownCall knownCalls[KnownCount];

// A call the runner runs whose register frames, descriptor stack entry, frame count and code bounds are
// kept here instead of in the registers, as long as only in-line steps run: nothing else reads them. Before
// anything else runs (a handler, a hook, a fatal report, a call the runner does not make itself) the
// runner publishes them, outermost call first, and the call goes on as the call handler runs it. The
// locals base and high-water mark are always kept in the registers.
struct Unpublished {
    CallInProgress call;
    Unpublished* outer; // the next call out, when it is unpublished too
    Node* codeBegin;    // the callee's code, once the body runs
    Node* codeEnd;
    bool inBody;
    bool published;
};

// The runner's copy of the value stack's counters and what stays fixed while nodes run in line.
class Runner {
public:
    explicit Runner(Node* node) : count_(Regs.valueCount), top_(Regs.arenaTop), node_(node) { LoadFrame(); }

    Node* Run();

private:
    // What stays fixed while nodes of one frame run in line, from the registers.
    void LoadFrame() {
        frame_ = {Regs.codeBegin, Regs.codeEnd - Regs.codeBegin, Regs.localsBase, Regs.callDepth != 0,
                  ConstantsWatched()};
    }
    // Whether nodes may run in line at all.
    static bool Allowed() {
        return enabled && Regs.headerKind == Kind::FunctionHeader && Regs.endKind == Kind::FunctionEnd;
    }
    // Whether the hooks may replace int constants of the innermost running function.
    static bool ConstantsWatched() {
        FunctionDescriptor* call = InnermostCall();
        return call && Hooks::ConstantsWatchedIn(*call);
    }
    // Nodes from n to the end of the code.
    std::int64_t Remaining(const Node* n) const { return frame_.size - (n - frame_.begin); }
    // The node `offset` nodes from n, or null outside the code.
    Node* Target(const Node* n, std::uint32_t offset) const {
        const std::int64_t index = (n - frame_.begin) + static_cast<std::int32_t>(offset);
        return static_cast<std::uint64_t>(index) < static_cast<std::uint64_t>(frame_.size)
                   ? frame_.begin + index
                   : nullptr;
    }
    bool RoomFor(std::uint32_t pushes) const {
        return static_cast<std::uint32_t>(count_) <= static_cast<std::uint32_t>(ValueItemCount) - pushes &&
               static_cast<std::uint32_t>(top_) <=
                   static_cast<std::uint32_t>(ValueAreaBytes) - SlotBytes * pushes;
    }
    bool Has(std::int32_t n) const { return count_ >= n && top_ >= SlotBytes * n && top_ <= ValueAreaBytes; }
    std::uint8_t* SlotAt(std::int32_t top) const { return Stack.area + top; }
    static std::uint32_t SlotRoom(const std::uint8_t* slot) {
        return static_cast<std::uint32_t>(Stack.area + sizeof(Stack.area) - slot);
    }
    void Put(std::int32_t index, std::uint16_t type, std::uint32_t room, std::uint8_t* value) {
        Stack.items[index] = {type, room, value};
    }
    // Pushes a plain word into the next slot.
    void PushWord(std::uint16_t type, std::uint32_t bits) {
        std::uint8_t* slot = SlotAt(top_);
        SetWord(slot, bits);
        Put(count_, type, SlotRoom(slot), slot);
        top_ += SlotBytes;
        ++count_;
    }
    // Replaces the two top items by a plain word in the lower one's slot.
    void SetResult(std::uint16_t type, std::uint32_t bits) {
        --count_;
        top_ -= SlotBytes;
        std::uint8_t* slot = SlotAt(top_ - SlotBytes);
        SetWord(slot, bits);
        Put(count_ - 1, type, SlotRoom(slot), slot);
    }
    void Commit(Node* current) {
        Regs.valueCount = count_;
        Regs.arenaTop = top_;
        Regs.currentNode = current;
    }
    // An int constant as kind 0 pushes it: inside a call the hooks may replace it.
    std::uint32_t IntConstant(Node* node) {
        if (frame_.constantHooks) [[unlikely]] {
            Commit(node);
            ++handled_;
            Publish();
            const std::optional<std::int32_t> answer =
                Hooks::ConstantOverride(static_cast<std::int32_t>(node->a));
            allowed_ = Allowed();
            if (answer)
                return static_cast<std::uint32_t>(*answer);
        }
        return node->a;
    }
    [[gnu::always_inline]] static bool AddArgument(std::uint16_t type, std::uint32_t bits) {
        if (Regs.argCount < 0 || Regs.argCount >= CallArgumentCapacity)
            return false;
        CallArgument& entry = CallArguments[Regs.argCount];
        entry.type = type;
        SetWord(entry.value.bytes, bits);
        Regs.argBytes += static_cast<std::int32_t>(TypeSize(type));
        ++Regs.argCount;
        return true;
    }

    static KnownSequence& KnownAt(const Node* n) {
        return known[(reinterpret_cast<std::uintptr_t>(n) / sizeof(Node)) % KnownCount];
    }
    void Remember(const Node* n, Known what, Node* target) {
        KnownAt(n) = {n, InlineState::epoch, target, frame_.localsBase, what};
        InlineState::remembered = true;
    }
    // A write through a value item: when it lands in the code, nothing checked before holds any more.
    void Written(const std::uint8_t* at) {
        const auto* code = reinterpret_cast<const std::uint8_t*>(frame_.begin);
        if (at + 4 > code && at < code + frame_.size * static_cast<std::int64_t>(sizeof(Node))) [[unlikely]]
            ForgetInlineSequences();
    }
    // (Inside a call whose registers are not yet published the registers' depth still reads 0: the frame
    // knows it is in a call.)
    void RaiseHighWater(const Node* n) const {
        if (frame_.inCall) [[unlikely]]
            RaiseHighWaterTo(n);
    }
    template <std::uint16_t Compare>
    [[gnu::always_inline]] inline Node* CompareAndBranch(Node* n, std::int64_t offset, Node* target);
    [[gnu::always_inline]] inline Node* AnyCompareAndBranch(Node* n, std::int64_t offset, Node* target);
    [[gnu::always_inline]] inline Node* StepLocal(Node* n, std::int64_t offset, Node* target);
    [[gnu::always_inline]] inline Node* LocalArgument(Node* n, std::int64_t offset);
    [[gnu::always_inline]] inline Node* ConstantArithmetic(Node* n);
    [[gnu::always_inline]] inline Node* LocalFromArgument(Node* n, std::int64_t offset, Node* target);
    [[gnu::always_inline]] inline Node* ArgumentArithmetic(Node* n);
    [[gnu::always_inline]] inline Node* RunKnown(Node* n);
    [[gnu::always_inline]] inline Node* RunPlanned(const PlannedPart& part, Node* n);
    static PlannedPart PlanFor(Node* first, std::uint16_t endKind, const Node* begin, std::int64_t size);
    [[gnu::noinline]] void PlanCall(KnownCall& known) const;
    // A node met for the first time, with all its checks, runs outside the loop: the loop stays small
    // enough to keep its counters in registers.
    [[gnu::noinline]] Node* Local(Node* n);
    [[gnu::noinline]] Node* Immediate(Node* n);
    [[gnu::noinline]] Node* Operator(Node* n);
    [[gnu::noinline]] Node* PureLibraryNative(Node* n);
    [[gnu::always_inline]] inline Node* Steps(Node* n);
    Node* Call(Node* n);
    Node* CallThroughHandler(Node* n);
    // (Out of the call's own code, which stays small enough to keep its values in registers.)
    [[gnu::noinline]] Node* RunCallPart(Node* n, bool arguments);
    Node* Handle(Node* n);
    // After a handler ran: the runner takes back the registers and value counters the handler left.
    void TakeBackAfterHandler();
    // Writes what the unpublished calls keep into the registers.
    void Publish() {
        if (unpublished_) [[unlikely]]
            PublishCalls();
    }
    [[gnu::noinline]] void PublishCalls();

    // The frame the runner runs in: the code's node array, the locals base, whether a call is active and
    // whether the hooks watch its int constants.
    struct Frame {
        Node* begin;
        std::int64_t size;
        std::int64_t localsBase;
        bool inCall;
        bool constantHooks;
    } frame_;
    std::int32_t count_;
    std::int32_t top_;
    Node* node_;
    Node* last_ = nullptr;
    // Handlers run by the runner's calls so far, and whether nodes may still run in line after them.
    std::uint32_t handled_ = 0;
    bool allowed_ = true;
    // The innermost of the runner's calls whose register bookkeeping is not yet published, and the
    // descriptor stack entries and register frames those calls hold.
    Unpublished* unpublished_ = nullptr;
    std::int32_t unpublishedDepth_ = 0;
    std::int32_t unpublishedFrames_ = 0;
};

// local int; int constant; compare; take-and-jump (room for two values checked). The values it pushes
// are gone again when it ends: only the counters see them, while an override of the constant is asked.
template <std::uint16_t Compare> Node* Runner::CompareAndBranch(Node* n, std::int64_t offset, Node* target) {
    const std::uint32_t value = Word(LocalsArena + offset);
    RaiseHighWater(n);
    std::uint32_t constant = n[1].a;
    if (frame_.constantHooks) [[unlikely]] {
        ++count_;
        top_ += SlotBytes;
        constant = IntConstant(n + 1);
        --count_;
        top_ -= SlotBytes;
    }
    const bool holds =
        HoldsFor<Compare>(static_cast<std::int32_t>(value), static_cast<std::int32_t>(constant));
    Node* const test = n + 3;
    last_ = test;
    return holds == (test->b == Slot::TakeJumpIfNonZero) ? target : test + 1;
}

Node* Runner::AnyCompareAndBranch(Node* n, std::int64_t offset, Node* target) {
    switch (n[2].b) {
    case Slot::Equal:
        return CompareAndBranch<Slot::Equal>(n, offset, target);
    case Slot::GreaterEqual:
        return CompareAndBranch<Slot::GreaterEqual>(n, offset, target);
    case Slot::LessEqual:
        return CompareAndBranch<Slot::LessEqual>(n, offset, target);
    case Slot::Greater:
        return CompareAndBranch<Slot::Greater>(n, offset, target);
    case Slot::Less:
        return CompareAndBranch<Slot::Less>(n, offset, target);
    default:
        return CompareAndBranch<Slot::NotEqual>(n, offset, target);
    }
}

// local int; increment or decrement; with a target, the jump after them (room for one value checked).
Node* Runner::StepLocal(Node* n, std::int64_t offset, Node* target) {
    std::uint8_t* variable = LocalsArena + offset;
    const std::uint32_t value = Word(variable);
    RaiseHighWater(n);
    SetWord(variable, n[1].b == Slot::Increment ? value + 1 : value - 1);
    if (target) {
        last_ = n + 2;
        return target;
    }
    last_ = n + 1;
    return n + 2;
}

// local word; push call argument (room for one value checked). Null when the arguments are full.
Node* Runner::LocalArgument(Node* n, std::int64_t offset) {
    const std::uint32_t value = Word(LocalsArena + offset);
    if (!AddArgument(n->b, value))
        return nullptr;
    RaiseHighWater(n);
    last_ = n + 1;
    return n + 2;
}

// int constant; add, subtract or multiply, with an int on top. Null when the stack does not allow it.
Node* Runner::ConstantArithmetic(Node* n) {
    if (!RoomFor(1) || !Has(1))
        return nullptr;
    const ValueItem& left = Stack.items[count_ - 1];
    // (A left value kept in the slot the constant goes to would see the constant.)
    if (left.type != Type::Int || left.room < 4 || left.value == SlotAt(top_))
        return nullptr;
    const std::uint32_t constant = IntConstant(n);
    std::uint8_t* slot = SlotAt(top_ - SlotBytes);
    SetWord(slot, Arithmetic(n[1].b, Word(left.value), constant));
    Put(count_ - 1, Type::Int, SlotRoom(slot), slot);
    last_ = n + 1;
    return n + 2;
}

// local word; take call argument; assign, with an argument of the local's own type (room for two values
// checked); with a target, the jump after them. Null when the newest argument is not of that type.
Node* Runner::LocalFromArgument(Node* n, std::int64_t offset, Node* target) {
    if (Regs.argCount <= 0 || Regs.argCount > CallArgumentCapacity)
        return nullptr;
    const CallArgument& entry = CallArguments[Regs.argCount - 1];
    if (entry.type != n->b)
        return nullptr;
    RaiseHighWater(n);
    --Regs.argCount;
    Regs.argBytes -= static_cast<std::int32_t>(TypeSize(entry.type));
    SetWord(LocalsArena + offset, Word(entry.value.bytes));
    if (target) {
        last_ = n + 3;
        return target;
    }
    last_ = n + 2;
    return n + 3;
}

// take call argument; int constant; add, subtract or multiply; push call argument, with an int as the
// newest argument (room for two values checked): the newest argument becomes the result. Null when the
// newest argument is not an int, or the hooks may replace the constant.
Node* Runner::ArgumentArithmetic(Node* n) {
    if (frame_.constantHooks || Regs.argCount <= 0 || Regs.argCount > CallArgumentCapacity)
        return nullptr;
    CallArgument& entry = CallArguments[Regs.argCount - 1];
    if (entry.type != Type::Int)
        return nullptr;
    SetWord(entry.value.bytes, Arithmetic(n[2].b, Word(entry.value.bytes), n[1].a));
    last_ = n + 3;
    return n + 4;
}

// A sequence checked before in this epoch; null when it cannot run now.
Node* Runner::RunKnown(Node* n) {
    const KnownSequence& k = KnownAt(n);
    if (k.node != n || k.epoch != InlineState::epoch || k.localsBase != frame_.localsBase)
        return nullptr;
    const std::int64_t offset = frame_.localsBase + n->a;
    switch (k.what) {
    case Known::EqualBranch:
        return RoomFor(2) ? CompareAndBranch<Slot::Equal>(n, offset, k.target) : nullptr;
    case Known::GreaterEqualBranch:
        return RoomFor(2) ? CompareAndBranch<Slot::GreaterEqual>(n, offset, k.target) : nullptr;
    case Known::LessEqualBranch:
        return RoomFor(2) ? CompareAndBranch<Slot::LessEqual>(n, offset, k.target) : nullptr;
    case Known::GreaterBranch:
        return RoomFor(2) ? CompareAndBranch<Slot::Greater>(n, offset, k.target) : nullptr;
    case Known::LessBranch:
        return RoomFor(2) ? CompareAndBranch<Slot::Less>(n, offset, k.target) : nullptr;
    case Known::NotEqualBranch:
        return RoomFor(2) ? CompareAndBranch<Slot::NotEqual>(n, offset, k.target) : nullptr;
    case Known::StepLocal:
        return RoomFor(1) ? StepLocal(n, offset, k.target) : nullptr;
    case Known::Jump:
        last_ = n;
        return k.target;
    case Known::LocalArgument:
        return RoomFor(1) ? LocalArgument(n, offset) : nullptr;
    case Known::ConstantArithmetic:
        return ConstantArithmetic(n);
    case Known::LocalFromArgument:
        return RoomFor(2) ? LocalFromArgument(n, offset, k.target) : nullptr;
    case Known::ArgumentArithmetic:
        return RoomFor(2) ? ArgumentArithmetic(n) : nullptr;
    }
    return nullptr;
}

// Looks for the parts of a known call that run straight, among the sequences checked so far in its epoch
// (those its last run left).
void Runner::PlanCall(KnownCall& known) const {
    Node* const n = const_cast<Node*>(known.node);
    known.arguments = PlanFor(n + 1, Kind::EndOfArguments, frame_.begin, frame_.size);
    known.body = known.callee->body
                     ? PlanFor(known.callee->body + 1, Regs.endKind, known.codeBegin, known.codeSize)
                     : PlannedPart{};
    known.planned = true;
}

// A planned part of a call, from its first node; null when it cannot run now (nothing done).
Node* Runner::RunPlanned(const PlannedPart& part, Node* n) {
    if (part.localsBase != frame_.localsBase)
        return nullptr;
    // (Tests in a row: a table jump here costs more than the step it picks.)
    const Known what = part.what;
    if (what == Known::LocalArgument)
        return RoomFor(1) ? LocalArgument(n, part.localsBase + n->a) : nullptr;
    if (what == Known::ArgumentArithmetic)
        return RoomFor(2) ? ArgumentArithmetic(n) : nullptr;
    if (what == Known::LocalFromArgument)
        return RoomFor(2) ? LocalFromArgument(n, part.localsBase + n->a, nullptr) : nullptr;
    return nullptr;
}

// The plan for a call's part from `first` in the code [begin, begin + size): the known sequence there, when
// it does not branch and the node after it ends the part.
PlannedPart Runner::PlanFor(Node* first, std::uint16_t endKind, const Node* begin, std::int64_t size) {
    const KnownSequence& k = KnownAt(first);
    if (k.node != first || k.epoch != InlineState::epoch)
        return {};
    std::int64_t length = 0;
    switch (k.what) {
    case Known::LocalArgument:
        length = 2;
        break;
    case Known::LocalFromArgument:
        length = k.target ? 0 : 3;
        break;
    case Known::ArgumentArithmetic:
        length = 4;
        break;
    default:
        break;
    }
    const std::int64_t at = first - begin;
    if (length == 0 || at < 0 || at + length >= size || begin[at + length].kind != endKind)
        return {};
    return {k.what, k.localsBase};
}

// Kind 4 with a word local, and the sequences that start with one. Null: not run.
Node* Runner::Local(Node* n) {
    const std::uint16_t type = n->b;
    const std::int64_t offset = frame_.localsBase + n->a;
    const std::int64_t remaining = Remaining(n);
    if (!IsWordType(type) || offset < 0 || offset > LocalsArenaBytes - 4 || remaining < 2 || !RoomFor(1))
        return nullptr;
    // local int; int constant; compare; take-and-jump.
    if (type == Type::Int && remaining > 4 && n[1].kind == Kind::Immediate && n[1].b == Type::Int &&
        IsCompare(n[2].b) && OwnOperator(n[2], n[2].b) &&
        (OwnOperator(n[3], Slot::TakeJumpIfZero) || OwnOperator(n[3], Slot::TakeJumpIfNonZero)) &&
        RoomFor(2)) {
        if (Node* const target = Target(n + 3, n[3].a)) {
            Remember(n, static_cast<Known>(n[2].b - Slot::Equal), target);
            return AnyCompareAndBranch(n, offset, target);
        }
    }
    if (remaining > 2 && n[1].kind == Kind::Operator) {
        // local int; increment or decrement.
        if (type == Type::Int && (OwnOperator(n[1], Slot::Increment) || OwnOperator(n[1], Slot::Decrement))) {
            Node* const target = OwnOperator(n[2], Slot::Jump) ? Target(n + 2, n[2].a) : nullptr;
            Remember(n, Known::StepLocal, target);
            return StepLocal(n, offset, target);
        }
        // local word; take call argument; assign.
        if (remaining > 3 && OwnOperator(n[1], Slot::TakeArgument) && OwnOperator(n[2], Slot::Assign) &&
            RoomFor(2)) {
            Node* const target = OwnOperator(n[3], Slot::Jump) ? Target(n + 3, n[3].a) : nullptr;
            Remember(n, Known::LocalFromArgument, target);
            if (Node* next = LocalFromArgument(n, offset, target))
                return next;
        }
        // local word; push call argument.
        if (OwnOperator(n[1], Slot::PushArgument) || OwnOperator(n[1], Slot::PushArgumentToo)) {
            Remember(n, Known::LocalArgument, nullptr);
            if (Node* next = LocalArgument(n, offset))
                return next;
        }
    }
    std::uint8_t* variable = LocalsArena + offset;
    std::uint8_t* slot = SlotAt(top_);
    SetWord(slot, Word(variable));
    Put(count_, type, static_cast<std::uint32_t>(LocalsArenaBytes - offset), variable);
    RaiseHighWater(n);
    top_ += SlotBytes;
    ++count_;
    last_ = n;
    return n + 1;
}

// Kind 0 with a word constant, and an int constant applied to the int on top. Null: not run.
Node* Runner::Immediate(Node* n) {
    const std::uint16_t type = n->b;
    const std::int64_t remaining = Remaining(n);
    if (!IsWordType(type) || remaining < 2 || !RoomFor(1))
        return nullptr;
    if (type == Type::Int && remaining > 2 && IsConstantArithmetic(n[1].b) && OwnOperator(n[1], n[1].b)) {
        Remember(n, Known::ConstantArithmetic, nullptr);
        if (Node* next = ConstantArithmetic(n))
            return next;
    }
    PushWord(type, type == Type::Int ? IntConstant(n) : n->a);
    last_ = n;
    return n + 1;
}

// Kind 1 with an operator run in line. Null: not run.
Node* Runner::Operator(Node* n) {
    const std::uint16_t slot = n->b;
    if (slot >= OperatorSlotCount || OperatorTable[slot] != Operators::MachineOperatorTable[slot])
        return nullptr;
    const bool nextInCode = Remaining(n) >= 2;
    switch (slot) {
    case Slot::Jump:
        if (Node* target = Target(n, n->a)) {
            Remember(n, Known::Jump, target);
            last_ = n;
            return target;
        }
        return nullptr;
    case Slot::TakeJumpIfZero:
    case Slot::TakeJumpIfNonZero: {
        Node* target = Target(n, n->a);
        if (!target || !nextInCode || !Has(1))
            return nullptr;
        --count_;
        top_ -= SlotBytes;
        last_ = n;
        return (Word(SlotAt(top_)) == 0) == (slot == Slot::TakeJumpIfZero) ? target : n + 1;
    }
    case Slot::Equal:
    case Slot::GreaterEqual:
    case Slot::LessEqual:
    case Slot::Greater:
    case Slot::Less:
    case Slot::NotEqual:
    case Slot::Add:
    case Slot::Subtract:
    case Slot::Multiply: {
        if (!nextInCode || !Has(2))
            return nullptr;
        const ValueItem& l = Stack.items[count_ - 2];
        const ValueItem& r = Stack.items[count_ - 1];
        if (l.type != Type::Int || r.type != Type::Int || l.room < 4 || r.room < 4)
            return nullptr;
        const std::uint32_t a = Word(l.value);
        const std::uint32_t b = Word(r.value);
        if (IsCompare(slot))
            SetResult(Type::Bool,
                      Holds(slot, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)) ? 1u : 0u);
        else
            SetResult(Type::Int, Arithmetic(slot, a, b));
        last_ = n;
        return n + 1;
    }
    case Slot::Increment:
    case Slot::Decrement: {
        if (!nextInCode || !Has(1))
            return nullptr;
        const ValueItem& item = Stack.items[count_ - 1];
        if (item.type != Type::Int || item.room < 4)
            return nullptr;
        SetWord(item.value, Word(item.value) + (slot == Slot::Increment ? 1u : 0xFFFFFFFFu));
        Written(item.value);
        --count_;
        top_ -= SlotBytes;
        last_ = n;
        return n + 1;
    }
    case Slot::Assign: {
        if (!nextInCode || !Has(2))
            return nullptr;
        const ValueItem& target = Stack.items[count_ - 2];
        const ValueItem& source = Stack.items[count_ - 1];
        if (target.type != source.type || target.room < 4 || source.room < 4)
            return nullptr;
        SetWord(target.value, Word(source.value));
        Written(target.value);
        count_ -= 2;
        top_ -= 2 * SlotBytes;
        last_ = n;
        return n + 1;
    }
    case Slot::PushArgument:
    case Slot::PushArgumentToo: {
        if (!nextInCode || !Has(1))
            return nullptr;
        const std::uint16_t type = Stack.items[count_ - 1].type;
        if (!IsWordType(type) || !AddArgument(type, Word(SlotAt(top_ - SlotBytes))))
            return nullptr;
        --count_;
        top_ -= SlotBytes;
        last_ = n;
        return n + 1;
    }
    case Slot::TakeArgument: {
        // take call argument; int constant; add, subtract or multiply; push call argument.
        if (Remaining(n) > 4 && n[1].kind == Kind::Immediate && n[1].b == Type::Int &&
            IsConstantArithmetic(n[2].b) && OwnOperator(n[2], n[2].b) &&
            (OwnOperator(n[3], Slot::PushArgument) || OwnOperator(n[3], Slot::PushArgumentToo)) &&
            RoomFor(2)) {
            Remember(n, Known::ArgumentArithmetic, nullptr);
            if (Node* next = ArgumentArithmetic(n))
                return next;
        }
        if (!nextInCode || Regs.argCount <= 0 || Regs.argCount > CallArgumentCapacity || !RoomFor(1))
            return nullptr;
        const CallArgument& entry = CallArguments[Regs.argCount - 1];
        const std::uint16_t type = entry.type;
        if (!IsWordType(type))
            return nullptr;
        --Regs.argCount;
        Regs.argBytes -= static_cast<std::int32_t>(TypeSize(type));
        PushWord(type, Word(entry.value.bytes));
        last_ = n;
        return n + 1;
    }
    default:
        return nullptr;
    }
}

// Kind 2 whose slot holds a pure native: its handler runs here, with the stack it needs checked first, so
// that nothing in it can fail; it changes nothing that the runner or the sequences it remembered rely on
// but the value stack's counters, which the runner takes back. Null: not run.
Node* Runner::PureLibraryNative(Node* n) {
    const auto slot = static_cast<std::int16_t>(n->b);
    if (slot < 0 || slot >= LibrarySlotCount)
        return nullptr;
    const PureNative& pure = PureLibrary[static_cast<std::size_t>(slot)];
    if (!pure.handler || LibraryTable[static_cast<std::size_t>(slot)] != pure.handler || Remaining(n) < 2 ||
        !Has(pure.takes) || !RoomFor(1))
        return nullptr;
    Commit(n);
    pure.handler(n);
    count_ = Regs.valueCount;
    top_ = Regs.arenaTop;
    last_ = n;
    return n + 1;
}

// A call node runs its call here, its arguments and body in this runner, as the machine's loops would run
// it through its handler; a node among them that does not run in line goes to its handler. Null: not run
// (the call handler was replaced).
Node* Runner::Call(Node* n) {
    if (KindHandlers[Kind::Call] != &CallFunction) [[unlikely]]
        return nullptr;
    KnownCall& known = knownCalls[(reinterpret_cast<std::uintptr_t>(n) / sizeof(Node)) % KnownCount];
    if (known.node != n || known.epoch != InlineState::epoch) [[unlikely]] {
        Publish();
        FunctionDescriptor* const callee = CallTarget(n);
        if (!callee || Remaining(n) < 2) [[unlikely]]
            return CallThroughHandler(n);
        CodeBlock* const block = callee->codeBlock;
        known = {n,
                 InlineState::epoch,
                 callee,
                 block->nodes.data(),
                 static_cast<std::int64_t>(block->nodes.size()),
                 Hooks::ConstantsWatchedIn(*callee),
                 false,
                 {},
                 {}};
        InlineState::remembered = true;
    } else {
        // The depth and frame count as the registers would hold them with every call published.
        const std::int64_t depth = static_cast<std::int64_t>(Regs.callDepth) + unpublishedDepth_;
        const std::int64_t frames = static_cast<std::int64_t>(Regs.frameCount) + unpublishedFrames_;
        if (depth < 0 || depth >= StackCapacity || frames < 0 || frames > StackCapacity - 2) [[unlikely]]
            return CallThroughHandler(n);
        // Known since a run before this one: the sequences that run left are checked.
        if (!known.planned) [[unlikely]]
            PlanCall(known);
    }
    FunctionDescriptor* const target = known.callee;
    const PlannedPart argumentsPlan = known.arguments;
    const PlannedPart bodyPlan = known.body;
    Node* calleeBegin = known.codeBegin;
    std::int64_t calleeSize = known.codeSize;
    const bool constantHooks = known.constantHooks;
    InlineState::loopCall = false;
    const std::int32_t count = count_;
    const std::int32_t top = top_;
    last_ = n;
    const std::uint32_t handledBefore = handled_;
    // A caller that selected an instance or object publishes its calls and runs this one through the
    // registers; otherwise the registers see nothing of the call until something other than the in-line
    // steps runs.
    const bool selected = Regs.worldB != Regs.worldA || Regs.selectedObject != Regs.currentObject;
    Unpublished u;
    u.call.descriptor = target;
    u.inBody = false;
    if (selected) [[unlikely]] {
        Publish();
        NoteCaller(u.call);
        u.outer = nullptr;
        u.published = true;
    } else {
        u.outer = unpublished_;
        u.published = false;
        unpublished_ = &u;
        unpublishedFrames_ += 2;
    }
    CallInProgress& call = u.call;
    Node* endOfArguments = n + 1;
    if (n[1].kind != Kind::EndOfArguments) {
        Node* const next = allowed_ ? RunPlanned(argumentsPlan, n + 1) : nullptr;
        endOfArguments =
            next && next->kind == Kind::EndOfArguments ? next : RunCallPart(next ? next : n + 1, true);
    }
    // A handler among the arguments may have given the function its body in another code block: the body
    // runs within the block it has now, as the call handler reads it after the arguments.
    if (handled_ != handledBefore) [[unlikely]] {
        CodeBlock* const block = target->codeBlock;
        calleeBegin = block->nodes.data();
        calleeSize = static_cast<std::int64_t>(block->nodes.size());
    }

    Node* const callerBegin = frame_.begin;
    const std::int64_t callerSize = frame_.size;
    const std::int64_t callerBase = frame_.localsBase;
    const bool callerInCall = frame_.inCall;
    const bool callerHooks = frame_.constantHooks;
    const std::uint32_t handled = handled_;
    if (u.published) [[unlikely]] {
        Commit(last_ ? last_ : Regs.currentNode);
        EnterCallFrame(call, n, calleeBegin, calleeBegin + calleeSize);
        if (selected || handled != handledBefore)
            LoadBodyRegisters(call);
    } else {
        // EnterCallFrame with the descriptor stack and code bounds kept unpublished.
        call.localsBase = Regs.localsBase;
        call.highWater = Regs.localsHighWater;
        Regs.localsHighWater = 0;
        const std::int64_t base = callerInCall
                                      ? static_cast<std::int64_t>(call.localsBase) + call.highWater + FrameGap
                                      : FirstFrameBase;
        if (base < 0 || base >= LocalsArenaBytes) [[unlikely]] {
            Publish();
            Commit(last_ ? last_ : Regs.currentNode);
            FrameOutsideArena(n);
        }
        call.frameBase = static_cast<std::int32_t>(base);
        Regs.localsBase = call.frameBase;
        u.codeBegin = calleeBegin;
        u.codeEnd = calleeBegin + calleeSize;
        u.inBody = true;
        ++unpublishedDepth_;
        ClearFrame(call.frameBase, target->cache.localsSize);
    }
    frame_.begin = calleeBegin;
    frame_.size = calleeSize;
    frame_.localsBase = call.frameBase;
    frame_.inCall = true;
    frame_.constantHooks = constantHooks;
    Node* const first = target->body + 1;
    if (first->kind != Regs.endKind) {
        Node* const next = allowed_ && handled_ == handledBefore ? RunPlanned(bodyPlan, first) : nullptr;
        if (!next || next->kind != Regs.endKind)
            RunCallPart(next ? next : first, false);
    }
    if (u.published) [[unlikely]] {
        LeaveCallFrame(call);
        if (selected || handled_ != handledBefore)
            LoadCallerRegisters(call);
    } else {
        ClearFrame(call.frameBase, target->cache.localsSize);
        Regs.localsHighWater = call.highWater;
        Regs.localsBase = call.localsBase;
        unpublished_ = u.outer;
        unpublishedFrames_ -= 2;
        --unpublishedDepth_;
    }
    count_ = count;
    top_ = top;
    // A handler of the body may have changed what the caller's frame was loaded from.
    if (handled_ != handled) [[unlikely]] {
        LoadFrame();
    } else {
        frame_.begin = callerBegin;
        frame_.size = callerSize;
        frame_.localsBase = callerBase;
        frame_.inCall = callerInCall;
        frame_.constantHooks = callerHooks;
    }
    if (callerSize - (endOfArguments - callerBegin) < 2) [[unlikely]] {
        Publish();
        Commit(last_ ? last_ : Regs.currentNode);
        FatalVMError(NoTable, n->b, n, "next node outside its code block");
    }
    return endOfArguments + 1;
}

// Runs the arguments of a call up to their end node, or its body up to its end node, and returns that end.
Node* Runner::RunCallPart(Node* n, bool arguments) {
    for (;;) {
        if (allowed_) [[likely]]
            n = Steps(n);
        if (arguments ? n->kind == Kind::EndOfArguments : n->kind == Regs.endKind)
            return n;
        n = Handle(n);
    }
}

// Runs a node of a call through its handler, with the registers as the handlers know them, and takes the
// registers back.
Node* Runner::Handle(Node* n) {
    Publish();
    Commit(last_ ? last_ : Regs.currentNode);
    Node* const next = StepInCall(n);
    TakeBackAfterHandler();
    return next;
}

void Runner::TakeBackAfterHandler() {
    ++handled_;
    allowed_ = Allowed();
    last_ = nullptr;
    count_ = Regs.valueCount;
    top_ = Regs.arenaTop;
    LoadFrame();
}

// A call that cannot start here goes to its handler, which reports why.
Node* Runner::CallThroughHandler(Node* n) {
    Publish();
    Commit(n);
    InlineState::loopCall = true;
    Node* const next = CallFunction(n);
    TakeBackAfterHandler();
    if (!InCode(next)) [[unlikely]]
        FatalVMError(NoTable, n->b, n, "next node outside its code block");
    return next;
}

// Runs in line from n and returns the first node it does not run.
Node* Runner::Steps(Node* n) {
    // Known sequences start with a constant, an operator or a local (kinds 0, 1 and 4).
    for (;;) {
        if (n->kind <= Kind::Local) [[likely]]
            if (Node* next = RunKnown(n)) {
                n = next;
                continue;
            }
        Node* next = nullptr;
        switch (n->kind) {
        case Kind::Local:
            next = Local(n);
            break;
        case Kind::Immediate:
            next = Immediate(n);
            break;
        case Kind::Operator:
            next = Operator(n);
            break;
        case Kind::Library:
            next = PureLibraryNative(n);
            break;
        case Kind::Call:
            next = Call(n);
            break;
        default:
            break;
        }
        if (!next)
            return n;
        n = next;
    }
}

// Publishes a call and the unpublished calls out of it, outermost first: each call notes the registers
// its callers left. (The chain is no longer than the runner's own nesting of calls.)
void PublishOutward(Unpublished* u) {
    if (!u)
        return;
    PublishOutward(u->outer);
    NoteCaller(u->call);
    if (u->inBody)
        PushCallFrame(u->call, u->codeBegin, u->codeEnd);
    u->published = true;
}

void Runner::PublishCalls() {
    PublishOutward(unpublished_);
    unpublished_ = nullptr;
    unpublishedDepth_ = 0;
    unpublishedFrames_ = 0;
}

Node* Runner::Run() {
    Node* const n = Steps(node_);
    Regs.valueCount = count_;
    Regs.arenaTop = top_;
    if (last_)
        Regs.currentNode = last_;
    return n;
}

} // namespace

bool InlineStepsEnabled() {
    return enabled;
}

void SetInlineSteps(bool on) {
    enabled = on;
}

Node* RunInlineFrom(Node* node) {
    return enabled && Regs.headerKind == Kind::FunctionHeader && Regs.endKind == Kind::FunctionEnd
               ? Runner(node).Run()
               : node;
}

} // namespace Engine::AI
