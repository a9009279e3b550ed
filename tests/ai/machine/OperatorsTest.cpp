/*
 * Checks the machine's operators, jumps, run endings and wait timers, mostly through tables that
 * pair a short script with the result it must leave. For a table row the loop names the case with
 * SCOPED_TRACE, prepares and runs the script, then compares the value stack, the status or the
 * error text. Locals in the arena serve as assignment targets and vector operands. They outlast a
 * single Run, so loops whose scripts use locals call Reset first, and vector operands are written
 * after it.
 */
#include "ai/MachineFixture.h"

#include <bit>
#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

constexpr std::uint32_t F(float v) {
    return std::bit_cast<std::uint32_t>(v);
}
// Keeps the two's complement bits of a negative result: -3 becomes 0xFFFFFFFD.
constexpr std::uint32_t I(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// Writes a vector as 12 packed bytes. The tests place vectors 16 bytes apart, so neighbours do not
// overlap.
void PutFloats(std::size_t offset, float x, float y, float z) {
    const float v[3] = {x, y, z};
    std::memcpy(AI::LocalsArena + offset, v, 12);
}

using OperatorsTest = MachineTest;

// Expressions, conversions and assignments: the last value the script leaves (assignments push their
// target again to show it).
TEST_F(OperatorsTest, ResultsTypesAndConversions) {
    // In arithmetic one float operand makes the result a float, while in a comparison the left
    // operand picks the type: int 4 == 3.5 holds because 3.5 rounds to 4, and int 3 == 3.5 fails
    // for the same reason. Bit operators round a float to an int first, ties to even: 2.5 | 1 is 2
    // | 1 = 3, given back as 3.0, while bitwise not of 2.5 is ~2 = -3 and stays an int.
    struct Case {
        const char* name;
        const char* script;
        // Checked apart from the bits, since equal bits can mean different values: word assign
        // puts int 3 into a float target unconverted, leaving a Float with bits 3, where plain
        // assign would store 3.0.
        std::uint16_t type;
        std::uint32_t bits;
    } const cases[] = {
        {"int division truncates", "int 7\n int 2\n op div", AI::Type::Int, 3},
        {"toward zero", "int -7\n int 2\n op div", AI::Type::Int, I(-3)},
        {"a float operand makes it float", "int 7\n float 2.0\n op div", AI::Type::Float, F(3.5f)},
        {"addition wraps", "int 0x7FFFFFFF\n int 1\n op add", AI::Type::Int, 0x80000000u},
        {"multiplication wraps", "int 0x80000000\n int -1\n op mul", AI::Type::Int, 0x80000000u},
        {"subtraction", "float 1.5\n int 2\n op sub", AI::Type::Float, F(-0.5f)},
        {"other types add raw as ints", "bool 1\n int 2\n op add", AI::Type::Int, 3},
        {"shift counts use 5 bits", "int 1\n int 33\n op shl", AI::Type::Int, 2},
        {"right shift keeps the sign", "int -8\n int 1\n op shr", AI::Type::Int, I(-4)},
        {"bits of floats round first", "float 2.5\n int 1\n op or", AI::Type::Float, F(3.0f)},
        {"xor", "int 6\n int 3\n op xor", AI::Type::Int, 5},
        {"and", "int 6\n int 3\n op and", AI::Type::Int, 2},
        {"not of int 0 is 255", "int 0\n op not", AI::Type::Int, 255},
        {"not of a non-zero int", "int 7\n op not", AI::Type::Int, 0},
        {"not of float 0 is 1.0", "float 0.0\n op not", AI::Type::Float, F(1.0f)},
        {"not of a non-zero float", "float 2.0\n op not", AI::Type::Float, F(0.0f)},
        {"not keeps the type", "bool 0\n op not", AI::Type::Bool, 255},
        {"negate an int", "int 5\n op neg", AI::Type::Int, I(-5)},
        {"negate flips a float's sign", "float 0.0\n op neg", AI::Type::Float, 0x80000000u},
        {"bitwise not rounds a float", "float 2.5\n op bitnot", AI::Type::Int, I(-3)},
        {"int == rounded float", "int 4\n float 3.5\n op eq", AI::Type::Bool, 1},
        {"ties to even", "int 3\n float 3.5\n op eq", AI::Type::Bool, 0},
        {"float == widened int", "float 3.0\n int 3\n op eq", AI::Type::Bool, 1},
        {"other types compare raw signed", "bool 1\n int -1\n op lt", AI::Type::Bool, 0},
        {"ge", "int 2\n int 2\n op ge", AI::Type::Bool, 1},
        {"le", "int 3\n int 2\n op le", AI::Type::Bool, 0},
        {"gt", "float 2.5\n float 2.0\n op gt", AI::Type::Bool, 1},
        {"NaN ==", "const float 0x7FC00000\n float 1.0\n op eq", AI::Type::Bool, 0},
        {"NaN <", "const float 0x7FC00000\n float 1.0\n op lt", AI::Type::Bool, 0},
        {"NaN <=", "const float 0x7FC00000\n float 1.0\n op le", AI::Type::Bool, 0},
        {"NaN >", "const float 0x7FC00000\n float 1.0\n op gt", AI::Type::Bool, 0},
        {"NaN >=", "const float 0x7FC00000\n float 1.0\n op ge", AI::Type::Bool, 0},
        {"NaN !=", "const float 0x7FC00000\n float 1.0\n op ne", AI::Type::Bool, 1},
        {"int target gets 2.5 as 2", "local int 0\n float 2.5\n op assign\n local int 0", AI::Type::Int, 2},
        {"int target gets 3.5 as 4", "local int 0\n float 3.5\n op assign\n local int 0", AI::Type::Int, 4},
        {"float target gets int 3 as 3.0", "local float 0\n int 3\n op assign\n local float 0",
         AI::Type::Float, F(3.0f)},
        {"bool target keeps a float's bits", "local bool 0\n float 2.5\n op assign\n local bool 0",
         AI::Type::Bool, F(2.5f)},
        {"add-assign", "local int 0\n int 10\n op assign\n local int 0\n int 3\n op subassign\n local int 0",
         AI::Type::Int, 7},
        {"multiply-assign in float",
         "local float 0\n float 1.5\n op assign\n local float 0\n int 2\n "
         "op mulassign\n local float 0",
         AI::Type::Float, F(3.0f)},
        {"divide-assign",
         "local int 0\n int 7\n op assign\n local int 0\n int 2\n op divassign\n local int 0", AI::Type::Int,
         3},
        {"float divide-assign by 0",
         "local float 0\n float 1.0\n op assign\n local float 0\n float 0.0\n "
         "op divassign\n local float 0",
         AI::Type::Float, F(std::numeric_limits<float>::infinity())},
        {"or-assign on a float target",
         "local float 0\n float 5.0\n op assign\n local float 0\n int 2\n "
         "op orassign\n local float 0",
         AI::Type::Float, F(7.0f)},
        {"shift-assign",
         "local int 0\n int -16\n op assign\n local int 0\n int 2\n op shrassign\n local int 0",
         AI::Type::Int, I(-4)},
        {"increment an int", "local int 0\n op inc\n local int 0\n op inc\n local int 0", AI::Type::Int, 2},
        {"increment a float",
         "local float 0\n float 1.5\n op assign\n local float 0\n op inc\n local float 0", AI::Type::Float,
         F(2.5f)},
        {"decrement", "local int 0\n op dec\n local int 0", AI::Type::Int, I(-1)},
        {"word assign is raw", "local float 0\n int 3\n op wordassign\n local float 0", AI::Type::Float, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts such as the increment read local 0 before anything writes it and count on
        // finding 0 there, not the result of the case before.
        Reset();
        AI::CodeBlock& block = Prepared(c.script);
        EXPECT_EQ(Run(block), AI::Status::Completed);
        // Stops the test on an empty stack, where Values() - 1 would be index -1.
        ASSERT_GE(Values(), 1);
        EXPECT_EQ(TypeAt(Values() - 1), c.type);
        EXPECT_EQ(BitsAt(Values() - 1), c.bits);
    }
}

// Covers both int divisions without a result: by zero, and 0x80000000 / -1, whose quotient
// 2147483648 does not fit 32 bits. C++ leaves both undefined, so the machine has to throw before
// dividing. Float division by zero is no error and gives infinity.
TEST_F(OperatorsTest, IntegerDivisionFaultsAreDomainErrors) {
    struct Case {
        const char* script;
        // The text tells an expression's division from an assignment's.
        const char* message;
    } const cases[] = {
        {"int 1\n int 0\n op div", "AI integer expression division"},
        {"int 0x80000000\n int -1\n op div", "AI integer expression division"},
        {"local int 0\n int 0\n op divassign", "AI integer assignment division"},
        {"local int 0\n int 0x80000000\n op assign\n local int 0\n int -1\n op divassign",
         "AI integer assignment division"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Reset();
        AI::CodeBlock& block = Prepared(c.script);
        try {
            Run(block);
            // Reached only if Run returns without throwing. An exception of another type passes
            // the handler and fails the test through the framework.
            ADD_FAILURE() << "no error";
        } catch (const std::domain_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(OperatorsTest, VectorsWorkOnThreeFloats) {
    struct Case {
        const char* name;
        const char* script;
        // The expected components are exact in binary floating point, so the checks below can use
        // plain equality.
        float x, y, z;
    } const cases[] = {
        {"sum", "local vec3 0\n local vec3 16\n op vadd", 5, 7, 9},
        {"difference", "local vec3 16\n local vec3 0\n op vsub", 3, 3, 3},
        {"scaled by a float", "local vec3 0\n float 2.0\n op vscale", 2, 4, 6},
        {"scaled by a widened int before it", "int 2\n local vec3 0\n op vscale", 2, 4, 6},
        {"divided", "local vec3 16\n int 2\n op vdiv", 2, 2.5f, 3},
        {"scalar times vector", "float 0.5\n local vec3 16\n op svmul", 2, 2.5f, 3},
        {"negated", "local vec3 0\n op vneg", -1, -2, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Must follow Reset, and puts (1, 2, 3) at local 0 and (4, 5, 6) at local 16 for the
        // scripts to name.
        PutFloats(0, 1, 2, 3);
        PutFloats(16, 4, 5, 6);
        AI::CodeBlock& block = Prepared(c.script);
        Run(block);
        ASSERT_EQ(Values(), 1);
        EXPECT_EQ(TypeAt(0), AI::Type::Vec3);
        float v[3];
        // The single result is at the bottom of the stack, so its three floats start at the
        // beginning of the area.
        std::memcpy(v, AI::Stack.area, 12);
        EXPECT_EQ(v[0], c.x);
        EXPECT_EQ(v[1], c.y);
        EXPECT_EQ(v[2], c.z);
    }

    // Assignments write the target's 12 bytes.
    Reset();
    PutFloats(0, 1, 2, 3);
    PutFloats(16, 4, 5, 6);
    Run(Prepared("local vec3 32\n local vec3 0\n op vassign\n local vec3 32\n local vec3 16\n op vaddassign\n"
                 "local vec3 32\n int 2\n op vscaleassign\n local vec3 0\n float 4.0\n op vdivassign"));
    // The target at 32 goes from (1, 2, 3) to (5, 7, 9) by adding and to (10, 14, 18) by scaling.
    // The vector at 0 is divided by 4 after it was copied, so the copy is not affected.
    float v[6];
    std::memcpy(v, AI::LocalsArena + 32, 12);
    std::memcpy(v + 3, AI::LocalsArena, 12);
    EXPECT_EQ(v[0], 10.0f);
    EXPECT_EQ(v[1], 14.0f);
    EXPECT_EQ(v[2], 18.0f);
    EXPECT_EQ(v[3], 0.25f);
    EXPECT_EQ(v[5], 0.75f);

    // Comparisons give an int.
    Run(Prepared("local vec3 0\n local vec3 0\n op veq\n local vec3 0\n local vec3 16\n op vne"));
    // Both results are 1 with the locals left from above: a vector equals itself, and (0.25, 0.5,
    // 0.75) differs from (4, 5, 6).
    ASSERT_EQ(Values(), 2);
    EXPECT_EQ(TypeAt(0), AI::Type::Int);
    EXPECT_EQ(IntAt(0), 1);
    EXPECT_EQ(IntAt(1), 1);
}

// Separates jumps that keep the tested value from those that take it. andthen and orelse leave it
// on the stack as the result of the whole expression, so int 0 with andthen ends with {0}. ifzero
// and ifnonzero remove it whether or not they jump, so int 0 with ifnonzero ends with just {5}.
TEST_F(OperatorsTest, JumpsAndShortCircuits) {
    struct Case {
        const char* name;
        const char* script;
        // The whole stack from the bottom up. The loop case counts local 0 down from 3 through 2
        // and 1 to 0, where 0 > 0 fails and the jump is not taken; its passes leave nothing
        // behind, so the final read is the one value.
        std::vector<std::int32_t> values;
    } const cases[] = {
        {"jump skips", "jump over\n int 1\n over:\n int 2", {2}},
        {"and-then on 0 jumps and keeps R", "int 0\n andthen out\n int 5\n out:", {0}},
        {"and-then on 1 goes on and keeps R", "int 1\n andthen out\n int 5\n out:", {1, 5}},
        {"or-else on 1 jumps", "int 1\n orelse out\n int 5\n out:", {1}},
        {"take and jump on zero", "int 0\n ifzero out\n int 5\n out:\n int 6", {6}},
        {"take and jump on non-zero", "int 0\n ifnonzero out\n int 5\n out:", {5}},
        {"false and jump", "falsejump out\n int 5\n out:", {0}},
        {"backward jump loops",
         "local int 0\n int 3\n op assign\n again:\n local int 0\n op dec\n local int 0\n"
         " int 0\n op gt\n ifnonzero again\n local int 0",
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        AI::CodeBlock& block = Prepared(c.script);
        EXPECT_EQ(Run(block), AI::Status::Completed);
        ASSERT_EQ(Values(), static_cast<int>(c.values.size()));
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(IntAt(static_cast<int>(i)), c.values[i]);
    }

    // and-then reads the raw bits: -0.0 is not zero, and R becomes an int.
    Reset();
    Run(Prepared("const float 0x80000000\n andthen out\n int 5\n out:"));
    // Two values show that no jump was taken: 5 lies on top of the kept R.
    ASSERT_EQ(Values(), 2);
    EXPECT_EQ(TypeAt(0), AI::Type::Int);
}

TEST_F(OperatorsTest, PairsAndWholeValues) {
    // A string-table reference moved to a later string keeps its type.
    Run(Prepared("strref 0x100 3\n int 2\n op pairoffset"));
    ASSERT_EQ(Values(), 1);
    EXPECT_EQ(TypeAt(0), AI::Type::StringRef);
    EXPECT_EQ(IntAt(0), 0x100);
    std::int32_t index;
    std::memcpy(&index, AI::Stack.area + 4, 4);
    // The offset went to the second word, 3 + 2 = 5, while the first word stayed 0x100.
    EXPECT_EQ(index, 5);

    // Pair assign writes 8 bytes and leaves the rest; whole-value assign moves the target class's bytes.
    Reset();
    PutFloats(0, 1, 2, 3);
    Run(Prepared(
        "local vec3 0\n strref 7 9\n op pairassign\n local strref 16\n strref 5 6\n op wholeassign"));
    std::uint32_t words[3];
    std::memcpy(words, AI::LocalsArena, 12);
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 9u);
    // The third float still holds its 3.0, which shows that pair assign stopped after 8 of the
    // vector's 12 bytes.
    EXPECT_EQ(words[2], F(3.0f));
    std::memcpy(words, AI::LocalsArena + 16, 8);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words[1], 6u);
}

TEST_F(OperatorsTest, YieldAndEndsSetTheResumeNode) {
    AI::CodeBlock& block = Prepared("int 1\n yield later\n int 2\n later:\n int 3");
    EXPECT_EQ(Run(block), AI::Status::Yield);
    // A label takes up no node, so the nodes are int 1, yield, int 2 and int 3, and "later" names
    // index 3. The slot points into the block's own node storage, which must stay in place until
    // the run is resumed.
    EXPECT_EQ(resume, &block.nodes[3]);
    EXPECT_EQ(Values(), 1);
    // Resuming runs from the stored node.
    AI::Regs.valueCount = 0;
    EXPECT_EQ(AI::RunNodes(&block, &resume, 0, 0, false), AI::Status::Completed);
    EXPECT_EQ(Values(), 1);
    EXPECT_EQ(IntAt(0), 3);

    struct Case {
        const char* script;
        int status;
    } const ends[] = {{"op endstep\n int 1", AI::Status::EndStep},
                      {"op endtrack", AI::Status::EndTrack},
                      {"op return", AI::Status::Returned}};
    for (const Case& c : ends) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Run(Prepared(c.script)), c.status);
        // With a null resume node there is nothing left to continue, unlike after a yield. The int
        // 1 behind endstep is not run either, as the empty stack shows.
        EXPECT_EQ(resume, nullptr);
        EXPECT_EQ(Values(), 0);
    }
}

TEST_F(OperatorsTest, TimersOfTheRunningTrack) {
    AI::Instance instance;
    // Wait 0.3 s in steps of 0.25 s: pending after the first step, done (timer exactly 0) after the second.
    Run(Prepared("float 0.3\n op beginwait"), &instance);
    // The track register picks the timer, so this second wait goes to timers[2] and leaves
    // timers[0] alone.
    AI::Regs.track = 2;
    Run(Prepared("float 0.5\n op beginwait"), &instance);
    // A wait is stored as the negated duration and counts up towards zero.
    EXPECT_EQ(instance.timers[0], -0.3f);
    EXPECT_EQ(instance.timers[2], -0.5f);
    // Back to track 0, so that the steps below advance the 0.3 s wait.
    AI::Regs.track = 0;
    AI::Regs.timeStep = 0.25f;
    AI::CodeBlock& wait = Prepared("op waitpending");
    Run(wait, &instance);
    EXPECT_EQ(IntAt(0), 1);
    // -0.3 + 0.25 is not exactly -0.05 in floats, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(instance.timers[0], -0.05f);
    Run(wait, &instance);
    EXPECT_EQ(IntAt(0), 0);
    // The second step would reach about 0.2, but a finished timer is set to 0, so exact equality
    // holds.
    EXPECT_EQ(instance.timers[0], 0.0f);
    // An int argument is widened.
    Run(Prepared("int 2\n op beginwait"), &instance);
    EXPECT_EQ(instance.timers[0], -2.0f);
}

} // namespace
