/*
 * Runs small scripts that call functions and checks what a call does to the locals base, the value
 * stack, the arguments and the object selection. The native at id 4096 appends the registers to a
 * shared list, so its entries show the machine at successive moments of a run. The native at id
 * 4097 selects another instance and object, which the body of the next call then runs on.
 * Functions are declared and their bodies prepared before the calling code is linked.
 */
#include "ai/MachineFixture.h"

#include "ai/machine/CallArguments.h"
#include "ai/machine/StackAccess.h"

#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

// What a native saw of the registers when it ran.
struct Seen {
    std::int32_t localsBase;
    std::int32_t callDepth;
    AI::Instance* worldA;
    AI::Instance* worldB;
    vur::ziz::GameObject* currentObject;
    vur::ziz::GameObject* selectedObject;
};
// Global because the native is a plain function without a context; SetUp empties it so that
// indexes count from the current test.
std::vector<Seen> seen;

AI::Node* Capture(AI::Node* node) {
    seen.push_back({AI::Regs.localsBase, AI::Regs.callDepth, AI::Regs.worldA, AI::Regs.worldB,
                    AI::Regs.currentObject, AI::Regs.selectedObject});
    return node + 1;
}

// Library ids 4096 (capture) and 4097 (select) for the test's duration.
class CallsTest : public MachineTest {
protected:
    // Setting a slot returns the handler it held, which is kept so that TearDown can put it back.
    void SetUp() override {
        MachineTest::SetUp();
        seen.clear();
        capture = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), Capture);
        select = AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4097), SelectNative);
    }
    void TearDown() override {
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), capture);
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4097), select);
        MachineTest::TearDown();
    }
    // Declares the functions of a block of bodies (linked with the code prepared next, Linked).
    void Bodies(std::string_view bodies, std::initializer_list<std::uint32_t> ids) {
        for (std::uint32_t id : ids)
            Declare(id);
        Prepared(bodies);
    }
    // The caller runs on object a of its own instance; lib 4097 selects object b of the other instance.
    struct Selection {
        AI::Instance own, other;
        // Only the addresses of these two ints matter: the tests compare the object pointers and
        // do not read through them.
        int objectA = 0, objectB = 0;
        vur::ziz::GameObject* a = reinterpret_cast<vur::ziz::GameObject*>(&objectA);
        vur::ziz::GameObject* b = reinterpret_cast<vur::ziz::GameObject*>(&objectB);
    };
    // The selecting native reads these globals during the run, so the Selection has to outlive it.
    void Arm(Selection& s) {
        selectInstance = &s.other;
        selectObject = s.b;
        AI::Regs.currentObject = s.a;
    }
    AI::Handler capture = nullptr;
    AI::Handler select = nullptr;
};

TEST_F(CallsTest, FramesStartAt7168AndDeeperOnesAfterTheCallersLocals) {
    Bodies("fn 10\n lib 4096\n local int 20\n int 1\n op assign\n call 11\n endargs\n endfn\n"
           "fn 11\n lib 4096\n endfn",
           {10, 11});
    AI::CodeBlock& main = Linked("call 10\n endargs\n lib 4096");
    // Differs from the 40 passed to the run, so the third capture shows that the base comes from
    // the run's argument and is restored after the calls.
    AI::Regs.localsBase = 0;
    EXPECT_EQ(AI::RunNodes(&main, &(resume = main.nodes.data()), 40, 0, false), AI::Status::Completed);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].localsBase, 7168) << "whatever base the top-level run used";
    EXPECT_EQ(seen[0].callDepth, 1);
    // The int at offset 20 ends at 24, and 128 more bytes follow: 7168 + 152 = 7320. The capture
    // runs before that local is touched, so the size comes from the whole body and not from what
    // has executed.
    EXPECT_EQ(seen[1].localsBase, 7168 + 24 + 128) << "after the caller's used locals";
    EXPECT_EQ(seen[1].callDepth, 2);
    EXPECT_EQ(seen[2].localsBase, 40);
    EXPECT_EQ(seen[2].callDepth, 0);
}

TEST_F(CallsTest, FrameSizes) {
    // A 1-D local int array of 10 elements at offset 0: 0 + 4 + 4 * 9 + 4 + 128.
    AI::CodeBlock& array = Prepared("fn 1\n int 10\n int 1\n dims int 0\n endfn");
    // The range runs from the first node after the function header to the end node.
    EXPECT_EQ(AI::FrameSize(&array.nodes[1], &array.nodes[4]), 172u);
    // No locals: 0. A largest extent of 15300 is capped at the arena.
    AI::CodeBlock& none = Prepared("fn 1\n int 5\n endfn");
    EXPECT_EQ(AI::FrameSize(&none.nodes[1], &none.nodes[2]), 0u);
    AI::CodeBlock& large = Prepared("fn 1\n local int 15296\n endfn");
    // 15296 + 4 + 128 would be 15428, more than the arena's 15360 bytes.
    EXPECT_EQ(AI::FrameSize(&large.nodes[1], &large.nodes[2]), 15360u);
    // A 3-D local reserves the table size of type 7 (52) past its offset; a vec3 its class size.
    AI::CodeBlock& wide = Prepared("fn 1\n local3 int 8\n local vec3 100\n endfn");
    // The vec3 ends at 100 + 12 = 112 and the 3-D local at 8 + 52 = 60; the larger extent counts,
    // and 128 is added once.
    EXPECT_EQ(AI::FrameSize(&wide.nodes[1], &wide.nodes[3]), 112u + 128u);

    // A call caches the size and zeroes the frame on entry and exit; a frame without locals is untouched.
    Bodies("fn 20\n int 10\n int 1\n dims int 0\n endfn\n fn 21\n int 1\n endfn", {20, 21});
    // Byte 100 lies inside the 172-byte frame of function 20, so the marker shows whether a call
    // cleared it.
    AI::LocalsArena[7168 + 100] = 0xAB;
    Run(Linked("call 21\n endargs"));
    EXPECT_EQ(AI::LocalsArena[7168 + 100], 0xAB);
    Run(Linked("call 20\n endargs"));
    EXPECT_EQ(AI::LocalsArena[7168 + 100], 0);
    EXPECT_EQ(AI::FindFunction(20)->cache.localsSize, 172u);
}

TEST_F(CallsTest, ValuesOfACallAreGoneAndResultsTravelAsCallArguments) {
    // Doubles its argument.
    Bodies("fn 30\n int 99\n op takearg\n int 2\n op mul\n op pusharg\n endfn", {30});
    // The 7 was there before the call and stays. The 5 left among the arguments and the 99 left in
    // the body are dropped, while 21 travels as an argument and comes back as 42.
    Run(Linked("int 7\n call 30\n int 21\n op pusharg\n int 5\n endargs\n op takearg"));
    ASSERT_EQ(Values(), 2);
    EXPECT_EQ(IntAt(0), 7);
    EXPECT_EQ(IntAt(1), 42);
    EXPECT_EQ(AI::Regs.argCount, 0);
}

TEST_F(CallsTest, TheBodyRunsOnTheCallersSelectionOnce) {
    Selection s;
    Arm(s);
    Bodies("fn 40\n lib 4096\n endfn", {40});
    // The selection made by the first native serves one call: the first body runs on the other
    // instance, and both the capture after it and the second body are back on the caller's.
    Run(Linked("lib 4097\n call 40\n endargs\n lib 4096\n call 40\n endargs"), &s.own);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].worldA, &s.other);
    EXPECT_EQ(seen[0].currentObject, s.b);
    EXPECT_EQ(seen[1].worldA, &s.own) << "the caller runs on its own object again";
    EXPECT_EQ(seen[1].currentObject, s.a);
    EXPECT_EQ(seen[1].worldB, &s.own);
    EXPECT_EQ(seen[1].selectedObject, s.a);
    EXPECT_EQ(seen[2].worldA, &s.own) << "without a selection the body runs on the caller";
    EXPECT_EQ(seen[2].currentObject, s.a);
}

TEST_F(CallsTest, ACallerSelectionIsUsedUpAlsoByABodyWithoutNatives) {
    Selection s;
    Arm(s);
    Bodies("fn 41\n op takearg\n int 1\n op add\n op pusharg\n endfn", {41});
    // The body has no native that could use the selection up, so the call itself has to end it;
    // the capture afterwards finds the caller's own instance and object in all four registers.
    Run(Linked("lib 4097\n call 41\n int 1\n op pusharg\n endargs\n lib 4096\n op takearg"), &s.own);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].worldA, &s.own);
    EXPECT_EQ(seen[0].worldB, &s.own);
    EXPECT_EQ(seen[0].currentObject, s.a);
    EXPECT_EQ(seen[0].selectedObject, s.a);
    ASSERT_EQ(Values(), 1);
    EXPECT_EQ(IntAt(0), 2);
}

TEST_F(CallsTest, ReturnLeavesTheBody) {
    // The native after the return must not be reached, and the 1 pushed before it is dropped with
    // the call's values.
    Bodies("fn 50\n int 1\n op return\n lib 4096\n endfn", {50});
    EXPECT_EQ(Run(Linked("call 50\n endargs\n int 2")), AI::Status::Completed);
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(Values(), 1);
    EXPECT_EQ(IntAt(0), 2);
}

TEST_F(CallsTest, LocalArrayLengthFindsTheDeclaration) {
    // Static so that the handler lambda can write them without a capture; only a lambda without
    // captures converts to a function pointer.
    static std::int32_t length;
    static std::int32_t wrongType;
    const AI::Handler previous =
        AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4098), [](AI::Node* node) {
            // The reference pushed by the array access just before is taken off the stack; the
            // length is then found from the declaration in the enclosing body, for the same local
            // and type.
            void* element = static_cast<std::uint8_t*>(AI::TakeReference());
            length = AI::LocalArrayLength(node, element, AI::Type::Int);
            wrongType = AI::LocalArrayLength(node, element, AI::Type::Float);
            return node + 1;
        });
    Bodies("fn 60\n int 8\n int 1\n dims int 4\n int 0\n local1 int 4\n lib 4098\n endfn", {60});
    Run(Linked("call 60\n endargs"));
    EXPECT_EQ(length, 8);
    EXPECT_EQ(wrongType, 0);
    // At top level the run's block is searched.
    length = -1;
    Run(Prepared("int 3\n int 1\n dims int 0\n int 0\n local1 int 0\n lib 4098"));
    EXPECT_EQ(length, 3);
    // A declaration that does not follow the constant pattern gives 0.
    Run(Prepared("local int 40\n int 1\n dims int 0\n int 0\n local1 int 0\n lib 4098"));
    EXPECT_EQ(length, 0);
    // The fixture restores only ids 4096 and 4097, so this slot is put back here.
    AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4098), previous);
    // Without a node there is no code to search, and the length is 0.
    EXPECT_EQ(AI::LocalArrayLength(nullptr, AI::LocalsArena + 4, AI::Type::Int), 0);
}

} // namespace
