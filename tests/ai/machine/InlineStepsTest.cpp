// The interpreter's in-line steps against the handlers: every script of the tables runs once through the
// handlers alone and once with the in-line steps, from the same state, and must end in the same state
// (status or fault, registers, the live values and their slots, the locals, the call arguments).
#include "ai/MachineFixture.h"

#include "ai/machine/InlineSteps.h"
#include "ai/machine/StackAccess.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/NativeRow.h"
#include "ai/natives/Rows.h"
#include "support/ScriptMachineState.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

// Puts the in-line steps setting back.
class InlineStepsSetting {
public:
    // Reads the setting on construction, so it must be built before SetInlineSteps is called; the
    // destructor then puts the old value back even when an ASSERT leaves the test early.
    InlineStepsSetting() : previous_(AI::InlineStepsEnabled()) {}
    ~InlineStepsSetting() { AI::SetInlineSteps(previous_); }
    InlineStepsSetting(const InlineStepsSetting&) = delete;
    InlineStepsSetting& operator=(const InlineStepsSetting&) = delete;

private:
    bool previous_;
};

// Everything a run leaves behind that the two ways must agree on. The pointers in currentNode and
// items compare by address, which works because both runs use the same code block and the same
// global memory. The status stays -1 when the run ends in an exception, and fault stays empty when
// it doesn't.
struct Outcome {
    int status = -1;
    std::string fault;
    std::array<std::int32_t, 8> registers{};
    const AI::Node* currentNode = nullptr;
    std::vector<std::tuple<std::uint16_t, std::uint32_t, const std::uint8_t*>> items;
    std::vector<std::uint8_t> slots;
    std::vector<std::uint8_t> locals;
    std::vector<std::pair<std::uint16_t, std::array<std::uint8_t, AI::LargestValue>>> arguments;

    bool operator==(const Outcome&) const = default;
};

// Used by the test library to print a mismatch. Values and arguments appear as counts only and
// locals not at all, so two outcomes that print alike can still differ in their bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "status " << o.status << " fault '" << o.fault << "' registers";
    for (std::int32_t r : o.registers)
        out << ' ' << r;
    return out << " values " << o.items.size() << " arguments " << o.arguments.size();
}

// Library natives of the tests: 4096 puts a handler of its own into the increment operator's slot, 4097
// passes the locals base as a call argument.
constexpr std::uint16_t IncrementSlot = 24;
AI::Node* IncrementByTen(AI::Node* node) {
    std::int32_t* at = static_cast<std::int32_t*>(AI::TakeReference());
    *at += 10;
    return node + 1;
}
AI::Node* SwapIncrement(AI::Node* node) {
    // Takes effect from the next increment on; reaching it again stores the same handler. The
    // write outlives the run, which is why ExpectSameOutcome puts the operator table back between
    // its two runs.
    AI::OperatorTable[IncrementSlot] = IncrementByTen;
    return node + 1;
}
AI::Node* PassLocalsBase(AI::Node* node) {
    // Makes the start of the current frame visible in the outcome. A callee's frame position
    // depends on how far its caller's locals reached, so a high-water mark that the in-line steps
    // didn't raise would show up as a different number.
    AI::AddCallArgument(&AI::Regs.localsBase, AI::Type::Int);
    return node + 1;
}

// 4098 passes what a native sees of the calls it runs in: the call depth, the register frames, the
// innermost function's id and whether its node lies in the code bounds.
AI::Node* PassCallRegisters(AI::Node* node) {
    // Four ints are added in the order of `seen`, and the tests read them by position. Outside any
    // call there is no innermost function, and -1 stands in for its id.
    const AI::FunctionDescriptor* innermost = AI::InnermostCall();
    const std::int32_t seen[] = {AI::Regs.callDepth, AI::Regs.frameCount,
                                 innermost ? static_cast<std::int32_t>(innermost->functionId) : -1,
                                 AI::InCode(node) ? 1 : 0};
    for (const std::int32_t& value : seen)
        AI::AddCallArgument(&value, AI::Type::Int);
    return node + 1;
}

class InlineStepsTest : public MachineTest {
protected:
    void SetUp() override {
        // The base set-up comes first, so that the handlers kept here are those it registered;
        // TearDown goes the other way round and gives them back while the base's state still
        // stands.
        MachineTest::SetUp();
        swap = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), SwapIncrement);
        pass = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4097), PassLocalsBase);
        registers = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4098), PassCallRegisters);
    }
    void TearDown() override {
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), swap);
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4097), pass);
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4098), registers);
        MachineTest::TearDown();
    }

    // Runs a block from a fixed state and records where it ends.
    Outcome RunFromStart(AI::CodeBlock& block) {
        // A fixed byte pattern and emptied items wipe out what the previous run left. Otherwise
        // slot bytes that a step leaves unwritten could differ between the two runs although both
        // did the same.
        std::memset(AI::Stack.area, 0xA5, sizeof(AI::Stack.area));
        std::fill(std::begin(AI::Stack.items), std::end(AI::Stack.items), AI::ValueItem{});
        std::memset(AI::LocalsArena, 0, sizeof(AI::LocalsArena));
        const std::int32_t three = 3, minusTwo = -2;
        const float twoAndAHalf = 2.5f;
        // The scripts name locals by byte offset: 0 holds 3, 4 holds -2, 8 holds 2.5, and the rest
        // start at zero. The expected numbers in the tests below count on these.
        std::memcpy(AI::LocalsArena + 0, &three, 4);
        std::memcpy(AI::LocalsArena + 4, &minusTwo, 4);
        std::memcpy(AI::LocalsArena + 8, &twoAndAHalf, 4);
        std::fill(std::begin(AI::CallArguments), std::end(AI::CallArguments), AI::CallArgument{});
        // Reset so that calls left open by a run that faulted don't count in the next one.
        AI::Regs.callDepth = 0;
        AI::Regs.frameCount = 0;
        AI::Regs.currentNode = nullptr;
        Outcome o;
        // A fault is part of the outcome and must not end the test. The prefix keeps the two kinds
        // apart, so a fatal stop one way and an exception the other way don't pass as equal even
        // with the same text.
        try {
            o.status = Run(block);
        } catch (const FatalStop& stop) {
            o.fault = std::string("fatal: ") + stop.what();
        } catch (const std::exception& error) {
            o.fault = std::string("thrown: ") + error.what();
        }
        const AI::Registers& r = AI::Regs;
        o.registers = {r.valueCount, r.arenaTop, r.localsBase, r.localsHighWater,
                       r.argCount,   r.argBytes, r.callDepth,  r.frameCount};
        o.currentNode = r.currentNode;
        // After a fault the count might lie outside the stack, so the copy is held within it; the
        // raw count is still compared through registers[0].
        const std::int32_t values = std::clamp(r.valueCount, 0, AI::ValueAreaBytes / AI::SlotBytes);
        for (std::int32_t i = 0; i < values; ++i)
            o.items.emplace_back(AI::Stack.items[i].type, AI::Stack.items[i].room, AI::Stack.items[i].value);
        // Only the slots of live values count. What a step leaves above the top may differ between
        // the two ways.
        o.slots.assign(AI::Stack.area, AI::Stack.area + AI::SlotBytes * values);
        o.locals.assign(std::begin(AI::LocalsArena), std::end(AI::LocalsArena));
        for (std::int32_t i = 0; i < std::clamp(r.argCount, 0, AI::CallArgumentCapacity); ++i) {
            std::array<std::uint8_t, AI::LargestValue> bytes{};
            // All LargestValue bytes are copied whatever the type, so the bytes behind a short
            // value are compared too; clearing the list at the start gives them a known beginning.
            std::memcpy(bytes.data(), AI::CallArguments[i].value.bytes, bytes.size());
            o.arguments.emplace_back(AI::CallArguments[i].type, bytes);
        }
        return o;
    }

    // The outcome through the handlers alone and with the in-line steps; both must be the same.
    Outcome ExpectSameOutcome(AI::CodeBlock& block) {
        // The handlers run first and their outcome is returned, so callers check expected numbers
        // against the handlers while the comparison carries them over to the in-line steps. Both
        // runs use the same block object, and RunFromStart rebuilds the script's memory for each.
        const InlineStepsSetting setting;
        const HandlerTablesGuard tables;
        const auto operators = AI::OperatorTable;
        AI::SetInlineSteps(false);
        const Outcome general = RunFromStart(block);
        // A script may have replaced an operator, as lib 4096 does. The second run must begin with
        // the original again, or its first increment would already add 10.
        AI::OperatorTable = operators;
        AI::SetInlineSteps(true);
        const Outcome inlined = RunFromStart(block);
        EXPECT_EQ(inlined, general);
        return general;
    }

    // Declares function ids 1 to 3 and prepares their bodies, then links the main block.
    AI::CodeBlock& WithFunctions(const std::string& functions, const std::string& main) {
        // Ids are declared before the bodies are prepared, and the main block is linked last, when
        // the functions it calls exist. With empty text nothing is declared at all. Loops that
        // pass functions clear the function table after each case, so that the next one can define
        // the same ids anew.
        if (!functions.empty()) {
            for (std::uint32_t id : {1u, 2u, 3u})
                Declare(id);
            Prepared(functions);
        }
        return Linked(main);
    }

    static std::int32_t LocalInt(const Outcome& o, std::size_t offset) {
        // The offset counts bytes from the start of the arena, where the main block's locals lie;
        // memcpy reads the int without an alignment demand.
        std::int32_t v;
        std::memcpy(&v, o.locals.data() + offset, 4);
        return v;
    }

    AI::Handler swap = nullptr;
    AI::Handler pass = nullptr;
    AI::Handler registers = nullptr;
};

// One script for ExpectSameOutcome. The fault is compared as a whole string, including the "fatal:
// " or "thrown: " that RunFromStart puts in front.
struct Case {
    const char* name;
    std::string functions;
    std::string main;
    std::string fault; // "" when the run completes
};

// Counts local 12 from `from` while `compare` holds against 10, stepping by `step`, with the test `test`.
std::string Loop(const char* from, const char* compare, const char* test, const char* step) {
    // With ifzero the loop leaves when the compare fails; with ifnonzero it leaves when the
    // compare holds, so ge is then the exit condition: from -5 the counter climbs to 10 and stops.
    // The last node pushes the counter, which puts a live value into the outcome.
    return std::string("local int 12\n int ") + from + "\n op assign\n" +
           "loop:\n local int 12\n int 10\n op " + compare + "\n " + test + " done\n local int 12\n op " +
           step + "\n jump loop\n" + "done:\n local int 12";
}

TEST_F(InlineStepsTest, ValuesComparisonsAndLoopsMatchTheHandlers) {
    // These cases are about sameness, not numbers. The first, for instance, goes 3 + 5 = 8, 8 * -2
    // = -16, -16 - 7 = -23, -23 * -3 = 69, and 69 is asserted nowhere. The functions that end in
    // lib 4097 report where their frame starts, which tells how far the caller's locals were
    // counted.
    const Case cases[] = {
        {"int arithmetic", "",
         "local int 0\n int 5\n op add\n local int 4\n op mul\n int 7\n op sub\n int -3\n op mul", ""},
        {"arithmetic wraps", "", "int 0x7FFFFFFF\n int 1\n op add\n int 0x80000000\n int -1\n op mul", ""},
        {"float and mixed operands", "",
         "local float 8\n int 2\n op add\n float 1.5\n op mul\n int 3\n local float 8\n op sub", ""},
        {"other word types", "", "bool 1\n int 2\n op add\n bool 1\n int -1\n op lt", ""},
        {"comparisons as values", "",
         "local int 0\n int 3\n op eq\n local int 0\n int 3\n op ge\n local int 4\n int 3\n op le\n"
         "local int 0\n int 3\n op gt\n local int 4\n int -2\n op lt\n local int 0\n int 4\n op ne\n"
         "int 4\n float 3.5\n op eq\n float 3.0\n int 3\n op eq",
         ""},
        {"assignments", "",
         "local int 16\n local int 0\n op assign\n local int 20\n local float 8\n op assign\n"
         "local float 24\n int 7\n op assign\n local int 28\n op inc\n local float 8\n op dec",
         ""},
        {"count up while less", "", Loop("0", "lt", "ifzero", "inc"), ""},
        {"count up while not equal", "", Loop("0", "ne", "ifzero", "inc"), ""},
        {"count up until greater or equal", "", Loop("-5", "ge", "ifnonzero", "inc"), ""},
        {"count down while greater", "", Loop("30", "gt", "ifzero", "dec"), ""},
        {"count down until less or equal", "", Loop("30", "le", "ifnonzero", "dec"), ""},
        {"equal ends at once", "", Loop("10", "eq", "ifnonzero", "inc"), ""},
        {"a float counter", "",
         "loop:\n local float 8\n float 10.0\n op lt\n ifzero done\n local float 8\n op inc\n jump loop\n "
         "done:",
         ""},
        {"a compare of a float local with an int", "",
         "local float 8\n int 3\n op lt\n ifzero no\n int 1\n no:", ""},
        {"calls pass arguments and results", "fn 1\n op takearg\n int 1\n op add\n op pusharg\n endfn",
         "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 5\n op lt\n ifzero done\n"
         " call 1\n local int 12\n op pusharg\n endargs\n local int 12\n op takearg\n op assign\n jump "
         "loop\n done:",
         ""},
        {"a result of another type is converted",
         "fn 2\n op takearg\n float 0.5\n op mul\n op pusharg\n endfn",
         "call 2\n local float 8\n op pusharg\n endargs\n local int 12\n op takearg\n op assign\n"
         "call 2\n local int 0\n op pusharg\n endargs\n local float 16\n op takearg\n op assign",
         ""},
        {"a converted result assigned before a jump back",
         "fn 2\n op takearg\n float 1.5\n op add\n op pusharg\n endfn",
         "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 6\n op lt\n ifzero done\n"
         " call 2\n local int 12\n op pusharg\n endargs\n local int 12\n op takearg\n op assign\n jump "
         "loop\n done:",
         ""},
        {"loops inside a call raise the frame's high-water mark",
         "fn 1\n loop:\n local int 40\n int 4\n op lt\n ifzero done\n local int 40\n op inc\n jump loop\n "
         "done:\n"
         " call 2\n endargs\n endfn\n"
         "fn 2\n lib 4097\n endfn",
         "call 1\n endargs\n local int 12\n op takearg\n op assign", ""},
        {"a compare-and-branch alone raises the high-water mark",
         "fn 1\n local int 60\n int 1\n op lt\n ifzero done\n done:\n call 2\n endargs\n endfn\n"
         "fn 2\n lib 4097\n endfn",
         "call 1\n endargs\n local int 12\n op takearg\n op assign", ""},
        {"an increment that a native replaces halfway", "",
         "loop:\n local int 12\n int 30\n op lt\n ifzero done\n local int 12\n op inc\n lib 4096\n jump "
         "loop\n done:",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = ExpectSameOutcome(WithFunctions(c.functions, c.main));
        EXPECT_EQ(o.fault, c.fault);
        AI::ClearFunctionTable();
    }
}

TEST_F(InlineStepsTest, LoopsReachTheirEnds) {
    // The outcome itself, beside the sameness: the counters end where the loops say.
    EXPECT_EQ(LocalInt(ExpectSameOutcome(Linked(Loop("0", "lt", "ifzero", "inc"))), 12), 10);
    EXPECT_EQ(LocalInt(ExpectSameOutcome(Linked(Loop("30", "gt", "ifzero", "dec"))), 12), 10);
    const Outcome replaced =
        ExpectSameOutcome(Linked("loop:\n local int 12\n int 30\n op lt\n ifzero done\n local int 12\n op "
                                 "inc\n lib 4096\n jump loop\n done:"));
    // The first increment still adds 1, then lib 4096 swaps the operator: 1, 11, 21, 31, and 31 is
    // no longer below 30.
    EXPECT_EQ(LocalInt(replaced, 12), 1 + 10 + 10 + 10) << "the replaced increment adds 10";
}

// fn 1 takes a count into its local 0 and, while it is above 0, calls itself with one less; the main block
// calls it with `count`.
std::string Recursion() {
    // Each level compares its own local 0, so it needs a frame of its own. A count of 5 makes six
    // calls, with 5 down to 0, and the last skips its inner call. A count of 1000 uses up the
    // locals arena before it gets there, which one of the fault cases relies on.
    return "fn 1\n local int 0\n op takearg\n op assign\n local int 0\n int 0\n op gt\n ifzero done\n"
           " call 1\n local int 0\n int 1\n op sub\n op pusharg\n endargs\n done:\n endfn\n"
           "fn 2\n endfn\nfn 3\n endfn";
}
std::string RecursionMain(int count) {
    return "call 1\n int " + std::to_string(count) + "\n op pusharg\n endargs";
}

TEST_F(InlineStepsTest, CallsMatchTheHandlers) {
    // In the first case the argument n becomes 2n in fn 1, 2n + 3 in fn 2, ten times that in fn 3,
    // and 1 more on the way back, so n = 3 gives 91. A call inside the arguments of another leaves
    // its result there as an argument: fn 2 finds 4 and -2, takes the last one first and gets -2 -
    // 4 = -6. Recursion without locals reaches the arena's end too, since each call still takes
    // room there.
    const Case cases[] = {
        {"nested calls pass values down and results up",
         "fn 1\n call 2\n op takearg\n int 2\n op mul\n op pusharg\n endargs\n op takearg\n int 1\n op add\n"
         " op pusharg\n endfn\n"
         "fn 2\n call 3\n op takearg\n int 3\n op add\n op pusharg\n endargs\n endfn\n"
         "fn 3\n op takearg\n int 10\n op mul\n op pusharg\n endfn",
         "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 4\n op lt\n ifzero done\n"
         " call 1\n local int 12\n op pusharg\n endargs\n local int 16\n op takearg\n op assign\n"
         " local int 12\n op inc\n jump loop\n done:",
         ""},
        {"a call inside the arguments of a call",
         "fn 1\n op takearg\n int 1\n op add\n op pusharg\n endfn\nfn 2\n op takearg\n op takearg\n op sub\n"
         " op pusharg\n endfn\nfn 3\n endfn",
         "call 2\n call 1\n local int 0\n op pusharg\n endargs\n local int 4\n op pusharg\n endargs\n"
         " local int 12\n op takearg\n op assign",
         ""},
        {"recursion that ends", Recursion(), RecursionMain(5), ""},
        {"recursion to the end of the locals arena", Recursion(), RecursionMain(1000),
         "fatal: call frame outside the locals arena"},
        {"recursion without locals to the end of the locals arena", "fn 1\n call 1\n endargs\n endfn",
         "call 1\n endargs", "fatal: call frame outside the locals arena"},
        {"arguments and results of every word type and vec3",
         "fn 1\n op takearg\n op pusharg\n endfn\nfn 2\n endfn\nfn 3\n endfn",
         "call 1\n local int 0\n op pusharg\n endargs\n local float 16\n op takearg\n op assign\n"
         "call 1\n local float 8\n op pusharg\n endargs\n local int 20\n op takearg\n op assign\n"
         "call 1\n bool 1\n op pusharg\n endargs\n local int 24\n op takearg\n op assign\n"
         "call 1\n local int 4\n op pusharg\n endargs\n local bool 28\n op takearg\n op assign\n"
         "call 1\n local vec3 32\n op pusharg\n endargs\n local vec3 48\n op takearg\n op assign\n"
         "call 1\n local int 0\n op pusharg\n endargs\n local int 60\n op takearg\n op assign",
         ""},
        {"natives in the arguments and the bodies",
         "fn 1\n lib 4097\n local int 4\n op inc\n lib 4096\n local int 4\n op inc\n endfn\n"
         "fn 2\n call 1\n lib 4097\n endargs\n endfn\nfn 3\n endfn",
         "call 2\n lib 4097\n endargs\n local int 12\n op takearg\n op assign", ""},
        {"a call returns from inside a loop",
         "fn 1\n loop:\n local int 0\n op inc\n local int 0\n int 3\n op ge\n ifzero loop\n local int 0\n"
         " op pusharg\n op return\n int 99\n op pusharg\n endfn\nfn 2\n endfn\nfn 3\n endfn",
         "call 1\n endargs\n local int 12\n op takearg\n op assign", ""},
        {"an argument computed in place, of an int or not",
         "fn 1\n op takearg\n int 3\n op mul\n op pusharg\n endfn\n"
         "fn 3\n op takearg\n int 7\n op sub\n op pusharg\n endfn",
         "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 3\n op lt\n ifzero done\n"
         " call 1\n local int 0\n op pusharg\n endargs\n local int 16\n op takearg\n op assign\n"
         " call 3\n local float 8\n op pusharg\n endargs\n local float 20\n op takearg\n op assign\n"
         " call 3\n local int 4\n op pusharg\n endargs\n local int 24\n op takearg\n op assign\n"
         " local int 12\n op inc\n jump loop\n done:",
         ""},
        {"an argument computed in place without one",
         "fn 1\n op takearg\n int 1\n op add\n op pusharg\n endfn\nfn 2\n endfn\nfn 3\n endfn",
         "call 1\n endargs", "thrown: AI call argument index"},
        {"a call of an unlinked function", "", "call 20000\n endargs", "fatal: call of an unlinked function"},
        {"a call without its end of arguments", "fn 1\n endfn\nfn 2\n endfn\nfn 3\n endfn", ".noend\n call 1",
         "fatal: call without its end of arguments"},
        {"a call at the very end of the code", "fn 1\n endfn\nfn 2\n endfn\nfn 3\n endfn",
         ".noend\n call 1\n endargs", "fatal: next node outside its code block"},
        {"a call at the very end of the code whose body ends with a native",
         "fn 1\n local int 0\n op inc\n lib 4097\n endfn\nfn 2\n endfn\nfn 3\n endfn",
         ".noend\n call 1\n local int 0\n op pusharg\n endargs", "fatal: next node outside its code block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = ExpectSameOutcome(WithFunctions(c.functions, c.main));
        EXPECT_EQ(o.fault, c.fault);
        AI::ClearFunctionTable();
    }
}

// Calls run in line keep their frames from the registers while only in-line steps run. The main block
// calls function 2 (fn 1) with 0 and then 1; only the second time, when every call node met is known,
// does a native run two calls deep, in function 1 (fn 0) or among its arguments, or after the call to it:
// it must see every call as the handlers show it.
TEST_F(InlineStepsTest, NativesInNestedCallsSeeEveryCall) {
    const std::string main = "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 2\n op lt\n"
                             " ifzero done\n call 1\n local int 12\n op pusharg\n endargs\n local int 16\n"
                             " op takearg\n op assign\n local int 12\n op inc\n jump loop\n done:";
    // Stops inside the arguments of call 0; each case appends the rest, so the native can be put
    // into those arguments, behind the call or into fn 0.
    const std::string outer = "fn 1\n local int 0\n op takearg\n op assign\n call 0\n";
    // Local 0 is the round number passed in, so the branch skips the native in round 0 and lets it
    // run in round 1.
    const std::string nativeOnSecond = " local int 0\n ifzero skip\n lib 4098\n skip:\n";
    const std::string plusOne = "fn 0\n op takearg\n int 1\n op add\n op pusharg\n endfn";
    // Where the native's call depth is left among the call arguments, and what it sees.
    struct NativeCase {
        // depthAt follows from the order of the argument list, where the last one added is taken
        // first. After a call in a body, the list holds fn 0's result and then the native's four
        // values; main takes the last of these, so the depth is at 1. In the other two cases main
        // takes a result lying on top of the four, and the depth is at 0.
        const char* name;
        std::string functions;
        std::size_t depthAt;
        std::int32_t depth;
        std::int32_t frames;
        std::int32_t functionId;
    };
    // A call opens its two frames before its arguments run, but counts in the depth only once its
    // body is entered. So among the arguments of the inner call the depth is 1 with 4 frames, and
    // the innermost function is still the outer one, id 2.
    const NativeCase cases[] = {
        {"in a body",
         outer +
             " local int 0\n op pusharg\n endargs\n endfn\nfn 0\n local int 0\n op takearg\n op assign\n" +
             nativeOnSecond + " local int 0\n op pusharg\n endfn",
         0, 2, 4, 1},
        {"among the arguments of a call in a body",
         outer + nativeOnSecond + " local int 0\n op pusharg\n endargs\n endfn\n" + plusOne, 0, 1, 4, 2},
        {"after a call in a body",
         outer + " local int 0\n op pusharg\n endargs\n" + nativeOnSecond + " endfn\n" + plusOne, 1, 1, 2, 2},
    };
    for (const NativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = ExpectSameOutcome(WithFunctions(c.functions, main));
        EXPECT_EQ(o.fault, "");
        EXPECT_EQ(LocalInt(o, 12), 2);
        // Also keeps the reads below within the list, since depthAt + 2 is at most 3.
        ASSERT_EQ(o.arguments.size(), 4u) << "the native ran once";
        std::int32_t depth, frames, functionId;
        std::memcpy(&depth, o.arguments[c.depthAt].second.data(), 4);
        std::memcpy(&frames, o.arguments[c.depthAt + 1].second.data(), 4);
        std::memcpy(&functionId, o.arguments[c.depthAt + 2].second.data(), 4);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(frames, c.frames) << "two register frames a call";
        EXPECT_EQ(functionId, c.functionId);
        AI::ClearFunctionTable();
    }
}

// A call whose arguments or body are one step runs that step straight once it is known, but only in the
// frame it was checked in: the same one-step body runs from two depths in turn, its local in another
// frame each time. A step run in the other frame would write into the caller's local 0, which it returns.
TEST_F(InlineStepsTest, OneStepArgumentsAndBodiesRunInTheirOwnFrames) {
    const std::string setter = "fn 1\n local int 0\n op takearg\n op assign\n endfn\n";
    const std::string getter = "fn 1\n local int 0\n op pusharg\n endfn\n";
    // Passes 99 down and then returns its own local 0. If the callee's step ran in this frame, the
    // setter would put 99 there.
    const std::string caller = "fn 0\n local int 0\n op takearg\n op assign\n call 1\n int 99\n op pusharg\n"
                               " endargs\n local int 0\n op pusharg\n endfn";
    // fn 1 is called from fn 0 and then straight from here, which changes its frame between
    // consecutive calls. Local 16 keeps the result of the last round, 3.
    const std::string main = "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 4\n op lt\n"
                             " ifzero done\n call 0\n local int 12\n op pusharg\n endargs\n local int 16\n"
                             " op takearg\n op assign\n call 1\n local int 12\n op pusharg\n endargs\n"
                             " local int 12\n op inc\n jump loop\n done:";
    // The getter leaves its argument untaken. In each round its two calls leave an argument and a
    // pushed local each, 4 in all, and four rounds make 16; the setter takes its argument and
    // pushes nothing, which leaves 0.
    const struct {
        const char* name;
        std::string functions;
        std::size_t argumentsLeft;
    } cases[] = {
        {"a body that assigns its argument", setter + caller, 0},
        {"a body that passes its local", getter + caller, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = ExpectSameOutcome(WithFunctions(c.functions, main));
        EXPECT_EQ(o.fault, "");
        EXPECT_EQ(LocalInt(o, 16), 3) << "the caller's local kept its argument";
        EXPECT_EQ(o.arguments.size(), c.argumentsLeft);
        AI::ClearFunctionTable();
    }
}

TEST_F(InlineStepsTest, AnArgumentComputedInPlaceHoldsTheResult) {
    const Outcome o = ExpectSameOutcome(
        WithFunctions("fn 1\n op takearg\n int 3\n op mul\n op pusharg\n endfn\n"
                      "fn 3\n op takearg\n int 7\n op sub\n op pusharg\n endfn",
                      "call 1\n local int 0\n op pusharg\n endargs\n local int 16\n op takearg\n op assign\n"
                      "call 3\n local int 4\n op pusharg\n endargs\n local int 24\n op takearg\n op assign"));
    // The starting locals give 3 * 3 = 9 here and -2 - 7 = -9 below.
    EXPECT_EQ(LocalInt(o, 16), 9);
    EXPECT_EQ(LocalInt(o, 24), -9);
    EXPECT_EQ(o.registers[4], 0) << "no call argument left";
}

// The callee's code changes between runs: its constant, then its operator.
TEST_F(InlineStepsTest, ACalleeRewrittenBetweenRunsIsSeen) {
    const InlineStepsSetting setting;
    AI::SetInlineSteps(true);
    for (std::uint32_t id : {1u, 2u, 3u})
        Declare(id);
    // Node 0 is the fn header, so node 2 is the constant and node 3 the operator. The nodes are
    // changed in place within the same block object, and no call here announces it, so the in-line
    // steps have to notice by themselves.
    AI::CodeBlock& callee = Prepared("fn 1\n op takearg\n int 1\n op add\n op pusharg\n endfn");
    AI::CodeBlock& main =
        Linked("local int 12\n int 1\n op assign\n loop:\n local int 12\n int 6\n op lt\n"
               " ifzero done\n call 1\n local int 12\n op pusharg\n endargs\n local int 12\n"
               " op takearg\n op assign\n jump loop\n done:");
    EXPECT_EQ(LocalInt(ExpectSameOutcome(main), 12), 6);
    callee.nodes[2].a = 2; // int 1 becomes int 2: 1, 3, 5, 7
    EXPECT_EQ(LocalInt(ExpectSameOutcome(main), 12), 7);
    callee.nodes[3].b = callee.nodes[3].b + 1; // add becomes multiply: 1, 2, 4, 8
    EXPECT_EQ(LocalInt(ExpectSameOutcome(main), 12), 8);
}

// A native among a call's arguments gives the called function a body in another code block (as a world
// load that links functions again can): the body runs in the block it has now, in line as through the
// handlers.
AI::FunctionDescriptor* MovedFunction = nullptr;
// Handlers are plain functions without a place for data, so the test hands the two descriptors
// over in these globals. Both have to be set before a script runs lib 4096.
AI::FunctionDescriptor* BodyDonor = nullptr;
AI::Node* MoveBody(AI::Node* node) {
    // Body and block change together, since the body's nodes belong to that one block.
    MovedFunction->body = BodyDonor->body;
    MovedFunction->codeBlock = BodyDonor->codeBlock;
    return node + 1;
}

TEST_F(InlineStepsTest, ABodyMovedByAnArgumentRunsInItsNewBlock) {
    for (std::uint32_t id : {1u, 2u, 3u})
        Declare(id);
    AI::CodeBlock& first = Prepared("fn 1\n op takearg\n int 1\n op add\n op pusharg\n endfn");
    AI::CodeBlock& second = Prepared("fn 3\n op takearg\n int 5\n op add\n op pusharg\n endfn");
    // Takes the place of the fixture's SwapIncrement for this test; TearDown puts back what was
    // there before both.
    AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), MoveBody);
    AI::CodeBlock& main = Linked("call 1\n lib 4096\n local int 0\n op pusharg\n endargs\n local int 12\n"
                                 " op takearg\n op assign");
    const auto in = [](const AI::CodeBlock& block, const AI::Node* node) {
        return node >= block.nodes.data() && node < block.nodes.data() + block.nodes.size();
    };
    // The index can have empty entries. A descriptor is recognised by the block its body node lies
    // in, as the test knows the two functions only through their blocks.
    for (AI::FunctionDescriptor* d : AI::Functions().byIndex) {
        if (d && in(first, d->body))
            MovedFunction = d;
        if (d && in(second, d->body))
            BodyDonor = d;
    }
    ASSERT_TRUE(MovedFunction && BodyDonor);
    AI::Node* const keptBody = MovedFunction->body;
    AI::CodeBlock* const keptBlock = MovedFunction->codeBlock;
    const InlineStepsSetting setting;
    std::vector<std::int32_t> results;
    // ExpectSameOutcome would not do here: the first run leaves the body moved, so the second
    // would start with the move already made. Each run therefore begins from the kept body and
    // block.
    for (const bool inlined : {false, true}) {
        MovedFunction->body = keptBody;
        MovedFunction->codeBlock = keptBlock;
        AI::SetInlineSteps(inlined);
        const Outcome o = RunFromStart(main);
        EXPECT_EQ(o.fault, "") << inlined;
        results.push_back(LocalInt(o, 12));
    }
    // The descriptor gets its own body back before the fixture is taken down, and the globals let
    // go of descriptors that may not outlive the test.
    MovedFunction->body = keptBody;
    MovedFunction->codeBlock = keptBlock;
    MovedFunction = BodyDonor = nullptr;
    // Without the move the result would be 3 + 1 = 4.
    EXPECT_EQ(results, (std::vector<std::int32_t>{8, 8})) << "3 + 5 from the moved body";
}

TEST_F(InlineStepsTest, FaultsMatchTheHandlers) {
    // A branch target matters only when the branch is taken: 3 < 0 is false, so the branch on zero
    // goes to the bad target and faults, while 3 < 5 is true and the same node is passed. Where a
    // step joins several nodes, a fault in its middle must leave the counts, values and current
    // node as the handlers leave them, since those are compared along with the text.
    const Case cases[] = {
        {"value stack overflow", "", "loop:\n int 1\n jump loop", "fatal: value stack overflow"},
        {"overflow in a compare-and-branch", "",
         "loop:\n local int 0\n local int 0\n int 1\n op lt\n ifzero loop\n jump loop",
         "fatal: value stack overflow"},
        {"jump outside the code", "", "node 2 2300 1000", "fatal: jump outside its code block"},
        {"branch outside the code", "", "local int 0\n int 0\n op lt\n node 2 2304 1000",
         "fatal: jump outside its code block"},
        {"branch not taken stays", "", "local int 0\n int 5\n op lt\n node 2 2304 1000", ""},
        {"local outside the arena", "",
         "local int 15358\n int 1\n op lt\n ifzero x\n x:", "fatal: local outside the locals arena"},
        {"increment of nothing", "", "op inc", "fatal: value stack underflow"},
        {"assignment of one value", "", "int 1\n op assign", "fatal: value stack underflow"},
        {"take an argument of none", "", "op takearg", "thrown: AI call argument index"},
        {"too many call arguments", "", "loop:\n local int 0\n op pusharg\n jump loop",
         "thrown: AI call argument stack overflow"},
        {"assign from an argument of none", "", "local int 0\n op takearg\n op assign",
         "thrown: AI call argument index"},
        {"a constant runs to the last node", "", "local int 0\n int 1\n op add\n .noend",
         "fatal: next node outside its code block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = ExpectSameOutcome(WithFunctions(c.functions, c.main));
        EXPECT_EQ(o.fault, c.fault);
    }
}

// 10522 is a pure native: ExtractBits(value, shift, count), the bits shift to shift + count - 1.
TEST_F(InlineStepsTest, PureNativesMatchTheHandlers) {
    const HandlerTablesGuard tables;
    AI::Natives::RegisterRows(AI::Natives::BitRows(), 0);
    // Without an entry in PureLibrary the cases would say nothing about the pure path, so the test
    // stops here.
    ASSERT_NE(AI::PureLibrary[AI::IdMapEntry(10522)].handler, nullptr);
    // The loop calls the native on every round with a new value. Too few values means two where
    // the native takes three. In the last case each round uses up three values and leaves one, so
    // the stack grows by one a round until it is full.
    const Case cases[] = {
        {"in a loop", "",
         "local int 12\n int 0\n op assign\n loop:\n local int 12\n int 10\n op lt\n ifzero done\n"
         " local int 16\n local int 12\n int 1\n int 3\n lib 10522\n op assign\n local int 12\n op inc\n"
         " jump loop\n done:",
         ""},
        {"float arguments are rounded", "",
         "local int 20\n local float 8\n int 0\n float 1.5\n lib 10522\n op assign", ""},
        {"in a call's body", "fn 1\n lib 4097\n int 7\n int 1\n int 2\n lib 10522\n op pusharg\n endfn",
         "call 1\n endargs\n local int 12\n op takearg\n op assign", ""},
        {"too few values", "", "int 1\n int 2\n lib 10522", "fatal: value stack underflow"},
        {"no room for the result", "", "loop:\n int 1\n int 1\n int 1\n lib 10522\n jump loop",
         "fatal: value stack overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = ExpectSameOutcome(WithFunctions(c.functions, c.main));
        EXPECT_EQ(o.fault, c.fault);
        AI::ClearFunctionTable();
    }
    // By hand: the loop ends at 10 with ExtractBits(9, 1, 3) = 0b1001 >> 1; the floats are 2.5 -> 2
    // (ties to even) and 1.5 -> 2, so ExtractBits(2, 0, 2) = 2; the call passes ExtractBits(7, 1, 2) = 3.
    EXPECT_EQ(LocalInt(ExpectSameOutcome(Linked(cases[0].main)), 16), 4);
    EXPECT_EQ(LocalInt(ExpectSameOutcome(Linked(cases[1].main)), 20), 2);
    EXPECT_EQ(LocalInt(ExpectSameOutcome(WithFunctions(cases[2].functions, cases[2].main)), 12), 3);
    AI::ClearFunctionTable();
    // Another handler put into the slot is called instead.
    AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(10522), PassLocalsBase);
    const Outcome replaced = ExpectSameOutcome(Linked(cases[1].main));
    // The one argument is the locals base added by the replacement; ExtractBits adds none.
    EXPECT_EQ(replaced.arguments.size(), 1u);
}

// A typed native of word parameters, read in place: it sees the stack with its parameters already taken.
std::int32_t SeenByNative(std::int32_t a, std::int32_t b) {
    // Packs three observations into one number, readable as long as a and b stay from 0 to 99.
    return AI::Regs.valueCount * 10000 + a * 100 + b;
}

TEST_F(InlineStepsTest, TypedWordNativesSeeTheirParametersTakenAndConverted) {
    const HandlerTablesGuard tables;
    AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4099),
                       AI::Natives::Row<SeenByNative>(4099).handler);
    const Outcome o = ExpectSameOutcome(Linked("int 7\n int 5\n float 2.5\n lib 4099"));
    ASSERT_EQ(o.fault, "");
    // The 7 and the result, which took the place of the two parameters. Had these still been
    // counted during the call, the result would be 30502.
    ASSERT_EQ(o.registers[0], 2);
    std::int32_t result;
    std::memcpy(&result, o.slots.data() + AI::SlotBytes, 4);
    // One value left under the two taken; 5, and 2.5 rounded to 2 (ties to even).
    EXPECT_EQ(result, 10502);
    EXPECT_EQ(std::get<0>(o.items[1]), AI::Type::Int);
}

TEST_F(InlineStepsTest, PureNativesKeepTheRememberedSequences) {
    const InlineStepsSetting setting;
    const HandlerTablesGuard tables;
    AI::Natives::RegisterRows(AI::Natives::BitRows(), 0);
    AI::SetInlineSteps(true);
    AI::CodeBlock& block =
        Linked("loop:\n local int 12\n int 50\n op lt\n ifzero done\n local int 16\n local int 12\n int 1\n"
               " int 3\n lib 10522\n op assign\n local int 12\n op inc\n jump loop\n done:");
    const std::uint64_t before = AI::InlineState::epoch;
    // Fifty rounds call the native fifty times, so an epoch step for each call would go far past
    // the limit below.
    EXPECT_EQ(LocalInt(RunFromStart(block), 12), 50);
    // Forgotten at the start and the end of the run only, not after every call of the native.
    EXPECT_LE(AI::InlineState::epoch - before, 2u);
}

TEST_F(InlineStepsTest, ChangedCodeAndOperatorsBetweenRunsAreSeen) {
    const InlineStepsSetting setting;
    const HandlerTablesGuard tables;
    AI::CodeBlock& block = Linked(Loop("0", "lt", "ifzero", "inc"));
    AI::SetInlineSteps(true);
    // The first run lets the in-line steps meet the loop as it was, so the second has something
    // outdated it could hold on to.
    RunFromStart(block);
    // The bound 10 becomes 20, and lt becomes le.
    block.nodes[4].a = 20;
    // Nodes 0 to 2 set the counter, 3 loads it, 4 is the bound and 5 compares; labels take no
    // node.
    block.nodes[5].b = 32;
    EXPECT_EQ(LocalInt(RunFromStart(block), 12), 21);
    // An operator of another's in the increment slot.
    AI::OperatorTable[IncrementSlot] = IncrementByTen;
    // The counter goes 0, 10, 20, 30: 20 is still within the bound, 30 isn't.
    EXPECT_EQ(LocalInt(RunFromStart(block), 12), 30);
}

TEST_F(InlineStepsTest, RunsWithoutThemAfterTheMarkerKindsChange) {
    const InlineStepsSetting setting;
    AI::SetInlineSteps(true);
    AI::CodeBlock& block = Linked(Loop("0", "lt", "ifzero", "inc"));
    // With the local kind as the function-header kind, every local node opens a body to skip.
    const std::uint16_t header = AI::Regs.headerKind;
    // The setting stays on, so the outcome shows that the run follows the changed kind rather than
    // in-line steps made for the usual one. The search for the end of the supposed body finds
    // none.
    AI::Regs.headerKind = AI::Kind::Local;
    const Outcome o = RunFromStart(block);
    // RunFromStart turns the fault into part of the outcome, so this line is reached and later
    // tests get the usual kind.
    AI::Regs.headerKind = header;
    EXPECT_EQ(o.fault, "fatal: function body without an end");
}

} // namespace
