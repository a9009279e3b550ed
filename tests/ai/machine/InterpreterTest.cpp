/*
 * Runs short scripts, given as text with one instruction to a line, through the script machine and
 * checks what they leave behind. Prepared turns a script into a code block, Run or a direct
 * AI::RunNodes call executes it, and the expectations read the status, the value stack, the locals
 * arena, the registers or an instance's variables. The arena and registers are global, so a test
 * calls Reset before it lays out another case in the arena.
 */
#include "ai/MachineFixture.h"

#include "animation/channels/EvaluationRecord.h"

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

using InterpreterTest = MachineTest;

void PutInt(std::uint8_t* at, std::int32_t v) {
    std::memcpy(at, &v, 4);
}

// Installs a handler in the library slot of id 4096 for the test's duration.
class LibraryHandler {
public:
    // Setting the slot hands back the handler it held, which is kept for the destructor. The
    // object must outlive each run that calls lib 4096.
    explicit LibraryHandler(AI::Handler handler)
        : previous_(AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), handler)) {}
    // Runs on an early return from a failed ASSERT too, so the shared table does not keep this
    // test's handler.
    ~LibraryHandler() { AI::SetLibrarySlot(AI::LibraryTableNumber, AI::IdMapEntry(4096), previous_); }

private:
    AI::Handler previous_;
};

TEST_F(InterpreterTest, RunsEndWithTheirStatus) {
    // The end-of-block node first: nothing runs.
    AI::CodeBlock& empty = Prepared("");
    EXPECT_EQ(Run(empty), AI::Status::Completed);
    EXPECT_EQ(Values(), 0);
    // A resume slot without a node runs nothing and returns that value.
    AI::Node* none = nullptr;
    EXPECT_EQ(AI::RunNodes(&empty, &none, 0, 0, false), 0);
    // A run puts the value-stack top back and the locals base to where it was.
    AI::CodeBlock& values = Prepared("int 1\n int 2");
    EXPECT_EQ(AI::RunNodes(&values, &(resume = values.nodes.data()), 64, 96, false), AI::Status::Completed);
    // The top equals the fourth argument again, although the script left two ints.
    EXPECT_EQ(AI::Regs.arenaTop, 96);
    EXPECT_EQ(AI::Regs.localsBase, 0);
}

TEST_F(InterpreterTest, FunctionBodiesMetInLineAreSkipped) {
    Run(Prepared("int 1\n fn 5\n int 2\n op add\n endfn\n int 3"));
    ASSERT_EQ(Values(), 2);
    // The count cannot show the skip: had the body run, 1 + 2 and the last int would leave 3 and
    // 3, also two values.
    EXPECT_EQ(IntAt(0), 1);
    EXPECT_EQ(IntAt(1), 3);
}

TEST_F(InterpreterTest, LocalArraysAddressTheirElements) {
    // Dimensions {3, 4} declared at local 0: the count, then the values taken first to last.
    // Element (1, 2) lies 8 + 4 * (1 * 4 + 2) = 32 bytes into the array.
    PutInt(AI::LocalsArena + 32, 77);
    // Sizes are pushed last to first with their count on top (4, 3, then 2), but indices first to
    // last (1, then 2).
    Run(Prepared("int 4\n int 3\n int 2\n dims int 0\n int 1\n int 2\n local2 int 0"));
    ASSERT_EQ(Values(), 1);
    EXPECT_EQ(IntAt(0), 77);
    std::int32_t header[2];
    std::memcpy(header, AI::LocalsArena, 8);
    EXPECT_EQ(header[0], 3);
    EXPECT_EQ(header[1], 4);

    // 3-D {2, 3, 4}: element (1, 2, 3) at 12 + 4 * ((1 * 3 + 2) * 4 + 3) = 104 into the array at 16.
    Reset();
    // No dims instruction runs here, so the header is written by hand. The address formula needs
    // the second and third sizes but not the first, which stays unset.
    PutInt(AI::LocalsArena + 16 + 4, 3);
    PutInt(AI::LocalsArena + 16 + 8, 4);
    PutInt(AI::LocalsArena + 16 + 104, 55);
    Run(Prepared("int 1\n int 2\n int 3\n local3 int 16"));
    EXPECT_EQ(IntAt(0), 55);

    // 1-D, written through the reference.
    Reset();
    Run(Prepared("int 2\n local1 int 0\n int 9\n op assign"));
    std::int32_t v;
    // Base 4 plus one 4-byte size plus 4 * 2 puts element 2 at byte 16 - 4 + 4 = 16 of the arena.
    std::memcpy(&v, AI::LocalsArena + 4 + 8, 4);
    EXPECT_EQ(v, 9);
}

TEST_F(InterpreterTest, InstanceVariablesUseTheSelectionOnce) {
    AI::Instance own, other;
    own.liveVariables.assign(16, 0);
    other.liveVariables.assign(16, 0);
    PutInt(own.liveVariables.data() + 4, 11);
    PutInt(other.liveVariables.data() + 4, 22);
    // These ints only lend two distinct addresses. They are not game objects, so nothing in the
    // run may read through the cast pointers.
    int objectA = 0, objectB = 0;
    selectInstance = &other;
    selectObject = reinterpret_cast<vur::ziz::GameObject*>(&objectB);
    LibraryHandler select(SelectNative);
    AI::Regs.currentObject = reinterpret_cast<vur::ziz::GameObject*>(&objectA);

    Run(Prepared("lib 4096\n var int 4\n var int 4\n lib 4096\n int 0\n var1 int 0\n int 5\n op assign"),
        &own);
    // The first var uses up the selection and reads 22, so the second reads 11 from the running
    // instance. The second lib call selects again for var1, whose write leaves no value.
    ASSERT_EQ(Values(), 2);
    EXPECT_EQ(IntAt(0), 22) << "the selected instance";
    EXPECT_EQ(IntAt(1), 11) << "then the running one again";
    EXPECT_EQ(AI::Regs.worldB, &own);
    EXPECT_EQ(AI::Regs.selectedObject, AI::Regs.currentObject);
    std::int32_t element;
    std::memcpy(&element, other.liveVariables.data() + 4, 4);
    EXPECT_EQ(element, 5) << "1-D element 0 of the selected instance's array at 0";
}

TEST_F(InterpreterTest, AReferenceSlotKeepsItsCopy) {
    AI::Instance instance;
    instance.liveVariables.assign(8, 0);
    PutInt(instance.liveVariables.data(), 3);
    // The first reference is pushed, then the variable is changed through a second one.
    Run(Prepared("var int 0\n var int 0\n int 9\n op assign"), &instance);
    ASSERT_EQ(Values(), 1);
    EXPECT_EQ(IntAt(0), 3);
    std::int32_t v;
    std::memcpy(&v, instance.liveVariables.data(), 4);
    EXPECT_EQ(v, 9);
}

TEST_F(InterpreterTest, StringReferencesAndAnimationValues) {
    Run(Prepared("strref 0x1234 0xFFFF\n anim float"));
    ASSERT_EQ(Values(), 2);
    EXPECT_EQ(TypeAt(0), AI::Type::StringRef);
    EXPECT_EQ(BitsAt(0), 0x1234u);
    std::uint32_t index;
    // This value is at the bottom of the stack, so its second word is at byte 4 of the area.
    std::memcpy(&index, AI::Stack.area + 4, 4);
    EXPECT_EQ(index, 0xFFFFFFFFu) << "the index is sign-extended";
    EXPECT_EQ(FloatAt(1), 0.0f) << "no evaluation record: a zero value";

    Engine::Animation::EvaluationRecord record;
    const float value = 1.25f;
    std::memcpy(record.value, &value, 4);
    Engine::Animation::CurrentEvaluationRecord() = &record;
    Run(Prepared("anim float"));
    // The global pointer must be cleared before the local record goes out of scope.
    Engine::Animation::CurrentEvaluationRecord() = nullptr;
    EXPECT_EQ(FloatAt(0), 1.25f);
}

TEST_F(InterpreterTest, NestedRunsWorkAboveTheirCaller) {
    AI::CodeBlock& block = Prepared("local int 0\n int 4\n op assign");
    // Distinct non-zero values make a register that is not put back show up below.
    AI::Regs.localsBase = 16;
    AI::Regs.localsHighWater = 8;
    AI::Regs.argCount = 3;
    AI::Regs.argBytes = 12;
    AI::Regs.arenaTop = 64;
    AI::Regs.valueCount = 2;
    resume = block.nodes.data();
    EXPECT_EQ(AI::RunNodes(&block, &resume, 0, 64, true), AI::Status::Completed);
    std::int32_t v;
    // The nested run's local 0 lies 128 bytes above the caller's base of 16, at byte 144, clear of
    // the caller's own local 0.
    std::memcpy(&v, AI::LocalsArena + 16 + 128, 4);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(AI::Regs.localsBase, 16);
    EXPECT_EQ(AI::Regs.localsHighWater, 8);
    EXPECT_EQ(AI::Regs.argCount, 3);
    EXPECT_EQ(AI::Regs.argBytes, 12);
    EXPECT_EQ(AI::Regs.arenaTop, 64);
}

} // namespace
