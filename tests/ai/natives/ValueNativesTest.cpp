// The random, vector, geometry and bit-array natives through the real dispatch: their results by case,
// the random state they draw from, and bit arrays that never reach past their variable.
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "ai/natives/BitNatives.h"
#include "core/Random.h"
#include "support/NativeHarness.h"
#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

namespace AI = Engine::AI;
using namespace Karnwick::Testing;
using Engine::Math::Vec3;

constexpr float Pi = std::numbers::pi_v<float>;

// The state from which the next draw gives r.
std::uint32_t StateBefore(std::uint32_t r) {
    // Starting from 1 is right in the lowest bit for an odd multiplier, the only kind that has an
    // inverse here. Each round doubles the number of right bits, 1, 2, 4, 8, 16, 32, so five
    // rounds are enough. Unsigned overflow does the reduction modulo 2^32.
    std::uint32_t inverse = 1; // of the multiplier modulo 2^32, by Newton's iteration
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - Engine::Core::RandomMultiplier * inverse;
    // The draw sits above the low 16 bits of the new state, so r is put there with zeros below:
    // 32767 becomes 0x7FFF0000.
    const std::uint32_t next = r << 16;
    // Undoes the step "state times multiplier plus increment" backwards: the increment comes off
    // first, then the inverse takes the multiplier away.
    return (next - Engine::Core::RandomIncrement) * inverse;
}

// Restores the shared random state when a test ends, also when an ASSERT leaves it early. It has
// to be created before the first write to the state.
class RandomStateScope {
public:
    RandomStateScope() : saved_(Engine::Core::RandomState()) {}
    ~RandomStateScope() { Engine::Core::RandomState() = saved_; }

private:
    std::uint32_t saved_;
};

TEST(ValueNativesTest, RandomNumbersScaleTheDrawAndNeverReachTheUpperBound) {
    NativeHarness natives;
    RandomStateScope random;
    // The highest draw gives high - 1, so 0 to 10 answers 9 and -5 to 5 answers 4. The range of
    // 4,000,000,000 is wider than a signed 32-bit number, so its width must not be worked out in
    // one. With equal bounds the answer is the bound itself.
    const struct {
        std::int32_t low, high;
        std::uint32_t r;
        std::int32_t expected;
    } ints[] = {
        {0, 10, 32767, 9},
        {0, 10, 0, 0},
        {0, 10, 16384, 5},
        {-5, 5, 32767, 4},
        {-2000000000, 2000000000, 32767, 1999999999},
        {7, 7, 32767, 7},
    };
    for (const auto& c : ints) {
        // Set again for each row, because a call that draws moves the state on.
        Engine::Core::RandomState() = StateBefore(c.r);
        const NativeCall call = natives.Call(0, 6046, {Int(c.low), Int(c.high)});
        ASSERT_EQ(call.pushes.size(), 1u);
        EXPECT_EQ(call.pushes[0].type, AI::Type::Int);
        EXPECT_EQ(call.pushes[0].Int(), c.expected) << c.low << ".." << c.high << " r " << c.r;
    }
    Engine::Core::RandomState() = StateBefore(32767);
    // Unlike the integer native, the float one does reach its upper bound: the highest draw
    // between 2 and 4 gives 4.
    EXPECT_FLOAT_EQ(natives.Call(1, 6045, {Float(2.0f), Float(4.0f)}).pushes.at(0).Float(), 4.0f);
    // Equal bounds draw nothing.
    const std::uint32_t state = Engine::Core::RandomState();
    // The integer 3 and the float 3.0 count as equal once both are read as floats. Since the state
    // stays put, such a call does not shift the numbers later calls get.
    EXPECT_FLOAT_EQ(natives.Call(1, 6045, {Int(3), Float(3.0f)}).pushes.at(0).Float(), 3.0f);
    EXPECT_EQ(Engine::Core::RandomState(), state);
}

// One vector native's result.
struct VectorCase {
    std::uint16_t id;
    // The list does not own its elements; they live as long as the table it is initialised in. A
    // case copied to something that outlives the table would point at dead arguments.
    std::initializer_list<NativeArg> args;
    Vec3 expected;
};

TEST(ValueNativesTest, VectorNativesGiveTheirResultsInPlaceOfTheirArguments) {
    NativeHarness natives;
    // Several rows pin degenerate input: a zero vector normalises to zero, a segment of no length
    // gives its end point, and a zero axis leaves the vector unturned. The axis (0, 0, 2) turns
    // like a unit axis. In 6159 the second vector is not normalised: the dot product 3 * 2 = 6
    // times (0, 2, 0) gives 12, where a true projection would give 3.
    const VectorCase cases[] = {
        {6101, {Vector(0, 0, 0)}, {0, 0, 0}},
        {6101, {Vector(3, 0, 4)}, {0.6f, 0, 0.8f}},
        {6112, {Vector(1, 1, 0), Vector(0, 0, 0), Vector(2, 0, 0)}, {1, 0, 0}},
        {6112, {Vector(1, 1, 0), Vector(2, 2, 2), Vector(2, 2, 2)}, {2, 2, 2}},
        {6113, {Vector(5, 1, 0), Vector(0, 0, 0), Vector(2, 0, 0)}, {2, 0, 0}},
        {6161, {Vector(0.5f, 5, 0), Vector(0, 0, 0), Vector(10, 0, 0), Float(1)}, {1, 0, 0}},
        {6161, {Vector(0.5f, 5, 0), Vector(0, 0, 0), Vector(10, 0, 0), Float(3)}, {5, 0, 0}},
        {6161, {Vector(9.5f, 5, 0), Vector(0, 0, 0), Vector(10, 0, 0), Float(1)}, {9, 0, 0}},
        {6142, {Vector(1, 0, 0), Vector(0, 0, 0), Float(1)}, {1, 0, 0}},
        {6142, {Vector(1, 0, 0), Vector(0, 0, 2), Float(Pi / 2)}, {0, 1, 0}},
        {6154, {Vector(0, 0, 0), Vector(0, 0, 1), Vector(0, 0, 2), Vector(0, 0, 1)}, {0, 0, 0}},
        {6155, {Vector(0, 0, 0), Vector(0, 0, 1), Vector(0, 0, 2), Vector(0, 0, 1)}, {0, 0, 0}},
        {6155, {Vector(0, 0, 0), Vector(0, 0, 1), Vector(1, 0, 2), Vector(1, 0, 1)}, {1, 0, 0}},
        {6154, {Vector(0, 0, 0), Vector(0, 0, 1), Vector(1, 0, 1), Vector(1, 0, -1)}, {1, 0, 0}},
        {6155, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 0, 0), Vector(0, 1, 0)}, {0, 0, 0}},
        {6156, {Vector(0, 0, 5), Vector(0, 0, 1), Vector(0, 0, 1), Vector(0, 0, -2)}, {0, 0, 1}},
        {6157, {Vector(3, 0, 5), Vector(0, 0, 1), Vector(0, 0, -1)}, {3, 0, 0}},
        {6159, {Vector(2, 3, 4), Vector(0, 2, 0)}, {0, 12, 0}},
    };
    for (const VectorCase& c : cases) {
        const NativeCall call = natives.Call(2, c.id, c.args);
        SCOPED_TRACE(c.id);
        // A vector result is one push of its own type, not three floats.
        ASSERT_EQ(call.pushes.size(), 1u);
        EXPECT_EQ(call.pushes[0].type, AI::Type::Vec3);
        ExpectNear(call.pushes[0].Vector(), c.expected, "", 1e-5f);
    }
}

struct ScalarCase {
    std::uint16_t id;
    std::initializer_list<NativeArg> args;
    // Holds integer and float results alike; the type field decides how the pushed value is read
    // and compared.
    double expected;
    std::uint16_t type;
};

TEST(ValueNativesTest, ScalarResultsOfAnglesDistancesSnappingAndTests) {
    NativeHarness natives;
    // 6126 rounds to a multiple of the step, with halves going to the even count: 7 / 2 = 3.5 goes
    // to 4 steps, 8, while 5 / 2 = 2.5 goes to 2 steps, 4; a step of 0 gives 0. In 6130 the third
    // vector gives the angle its sign. 6129 answers a right angle for a zero vector and does not
    // depend on lengths. 6158 takes the box corners in either order and counts the faces as
    // inside, so x = 2 passes and z = 2.01 does not.
    const ScalarCase cases[] = {
        {6126, {Float(7), Float(2)}, 8, AI::Type::Float},
        {6126, {Int(5), Float(2)}, 4, AI::Type::Float},
        {6126, {Float(5), Float(0)}, 0, AI::Type::Float},
        {6126, {Float(0.74f), Float(0.25f)}, 0.75, AI::Type::Float},
        {6130, {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)}, Pi / 2, AI::Type::Float},
        {6130, {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)}, -Pi / 2, AI::Type::Float},
        {6132, {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)}, 1, AI::Type::Float},
        {6132, {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1)}, -1, AI::Type::Float},
        {6129, {Vector(1, 0, 0), Vector(0, 0, 0)}, Pi / 2, AI::Type::Float},
        {6129, {Vector(2, 0, 0), Vector(-1, 0, 0)}, Pi, AI::Type::Float},
        {6102, {Vector(1, 2, 3), Vector(4, 6, 3)}, 5, AI::Type::Float},
        {6152, {Vector(1, 1, 1), Vector(1.05f, 0.95f, 1), Float(0.1f)}, 1, AI::Type::Int},
        {6152, {Vector(1, 1, 1), Vector(1.2f, 1, 1), Float(0.1f)}, 0, AI::Type::Int},
        {6158, {Vector(2, 2, 2), Vector(0, 0, 0), Vector(2, 1, 0)}, 1, AI::Type::Int},
        {6158, {Vector(0, 0, 0), Vector(2, 2, 2), Vector(2, 1, 2.01f)}, 0, AI::Type::Int},
    };
    for (const ScalarCase& c : cases) {
        const NativeCall call = natives.Call(1, c.id, c.args);
        SCOPED_TRACE(c.id);
        ASSERT_EQ(call.pushes.size(), 1u);
        // Must stop the test on a mismatch, since the value would otherwise be read as the wrong
        // type below.
        ASSERT_EQ(call.pushes[0].type, c.type);
        if (c.type == AI::Type::Int)
            EXPECT_EQ(call.pushes[0].Int(), static_cast<std::int32_t>(c.expected));
        else
            EXPECT_NEAR(call.pushes[0].Float(), c.expected, 1e-5);
    }
}

TEST(ValueNativesTest, ReferenceVectorsAreRewrittenInTheirVariables) {
    NativeHarness natives;
    // Vectors are copied as 12 raw bytes into the script's locals. The offsets 0 and 16 used below
    // are far enough apart for two of them.
    const auto set = [&](std::uint32_t offset, Vec3 v) { std::memcpy(natives.Local(offset), &v, 12); };
    const auto get = [&](std::uint32_t offset) {
        Vec3 v;
        std::memcpy(&v, natives.Local(offset), 12);
        return v;
    };
    set(0, {3, 0, 4});
    EXPECT_TRUE(natives.Call(0, 6146, {LocalRef("vec3", 0)}).pushes.empty());
    ExpectNear(get(0), {0.6f, 0, 0.8f}, "", 1e-6f);
    set(0, {0, 0, 0});
    natives.Call(0, 6146, {LocalRef("vec3", 0)});
    ExpectNear(get(0), {0, 0, 0}, "", 0);
    set(0, {0, 2, 0});
    // Gives the vector a new length and keeps its direction, 2 to 5 along y; the integer 5 is
    // taken as a float.
    natives.Call(0, 6124, {LocalRef("vec3", 0), Int(5)});
    ExpectNear(get(0), {0, 5, 0}, "", 1e-6f);
    set(0, {3, 4, 9});
    // The z part is dropped before normalising: (3, 4, 9) becomes (3, 4, 0), of length 5, and so
    // (0.6, 0.8, 0). A vector along z alone has nothing left and ends as exact zero.
    natives.Call(0, 6147, {LocalRef("vec3", 0)});
    ExpectNear(get(0), {0.6f, 0.8f, 0}, "", 1e-6f);
    set(0, {0, 0, 9});
    natives.Call(0, 6147, {LocalRef("vec3", 0)});
    ExpectNear(get(0), {0, 0, 0}, "", 0);

    // The orientation blend gives back the first orientation at t = 0, the second from t = 1 on.
    const Vec3 first1{0, 1, 0}, second1{0, 0, 1}, first2{1, 0, 0}, second2{0, 0, 1};
    // The row with t = 3 shows that the blend stops at the second orientation and does not run
    // past it.
    for (const auto& [t, first, second] :
         {std::tuple{0.0f, first1, second1}, std::tuple{1.0f, first2, second2},
          std::tuple{3.0f, first2, second2}}) {
        natives.Call(0, 6115,
                     {LocalRef("vec3", 0), LocalRef("vec3", 16), Vector(first1.x, first1.y, first1.z),
                      Vector(second1.x, second1.y, second1.z), Vector(first2.x, first2.y, first2.z),
                      Vector(second2.x, second2.y, second2.z), Float(t)});
        ExpectNear(get(0), first, "", 1e-5f);
        ExpectNear(get(16), second, "", 1e-5f);
    }
    natives.Call(0, 6115,
                 {LocalRef("vec3", 0), LocalRef("vec3", 16), Vector(0, 1, 0), Vector(0, 0, 1),
                  Vector(1, 0, 0), Vector(0, 0, 1), Float(0.5f)});
    // The two first vectors are 90 degrees apart, so halfway is 45 degrees at full length. A plain
    // average would give (0.5, 0.5, 0), which is too short.
    ExpectNear(get(0), {std::sqrt(0.5f), std::sqrt(0.5f), 0}, "", 1e-5f);
}

// One harness lives for the whole test, so bits set by one call are still there for the next. Bit
// n is bit n % 32 of word n / 32, and the first expectations count on the words starting at zero.
class BitNativesTest : public ::testing::Test {
protected:
    // The bit array: words at local offset 0 (the harness keeps 256 bytes below its own locals).
    std::uint32_t Word(int i) {
        std::uint32_t w;
        std::memcpy(&w, natives.Local(static_cast<std::uint32_t>(4 * i)), 4);
        return w;
    }
    void SetWord(int i, std::uint32_t w) {
        std::memcpy(natives.Local(static_cast<std::uint32_t>(4 * i)), &w, 4);
    }
    // A one-dimensional local array of n words: its element reference reaches the rest of the arena, so
    // the tests bound it through the arena's end instead (see OutsideTheVariable).
    NativeCall Bits(std::uint16_t id, std::initializer_list<NativeArg> rest) {
        // The array's reference goes in ahead of the other arguments, followed by the call of the
        // native by its number.
        std::string text = "local int 0\n";
        for (const NativeArg& arg : rest)
            text += arg.line + "\n";
        return natives.Run(1, text + "lib " + std::to_string(id) + "\n");
    }
    NativeHarness natives;
};

TEST_F(BitNativesTest, RangesSetAndClearAcrossWordsAndFieldsAreCutOut) {
    // Both ends belong to the range: 30 to 33 are the top two bits of word 0 and the low two of
    // word 1.
    Bits(10509, {Int(30), Int(33)});
    EXPECT_EQ(Word(0), 0xC0000000u);
    EXPECT_EQ(Word(1), 0x00000003u);
    // 40 to 100 fills bits 8 to 31 of word 1 beside the two already set, all of word 2, and bits 0
    // to 4 of word 3, which is 0x1F.
    Bits(10509, {Int(40), Int(100)});
    EXPECT_EQ(Word(1), 0xFFFFFF03u);
    EXPECT_EQ(Word(2), 0xFFFFFFFFu);
    EXPECT_EQ(Word(3), 0x0000001Fu);
    // Bit 30 lies just before the range and stays, leaving 0x40000000; bit 95 is the last of word
    // 2.
    Bits(10510, {Int(31), Int(95)});
    EXPECT_EQ(Word(0), 0x40000000u);
    EXPECT_EQ(Word(1), 0u);
    EXPECT_EQ(Word(2), 0u);
    // first > last inside one word changes nothing.
    Bits(10509, {Int(9), Int(3)});
    EXPECT_EQ(Word(0), 0x40000000u);

    // A field is the value shifted down, then cut to count bits. A count of 32 must keep the whole
    // word, although shifting a 32-bit 1 by 32 is undefined in C++. With -1 shifted by 28 just
    // four bits remain, so 8 wanted bits give 15; a shift that carried the sign along would give
    // 255.
    const struct {
        std::int32_t value, shift, count, expected;
    } fields[] = {{0xF0, 4, 4, 15}, {0x12345678, 0, 32, 0x12345678}, {-1, 28, 8, 15}, {0xFF, 4, 2, 3}};
    for (const auto& f : fields)
        EXPECT_EQ(natives.Call(0, 10522, {Int(f.value), Int(f.shift), Int(f.count)}).pushes.at(0).Int(),
                  f.expected);
}

TEST_F(BitNativesTest, SingleBitsConditionsAndListsFollowTheirRules) {
    Bits(10507, {Int(5)});
    Bits(10507, {Float(33.4f)}); // rounded to bit 33
    // 10512 flips a bit, so two calls leave bit 6 as it was and word 0 holds bit 5 alone.
    Bits(10512, {Int(6)});
    Bits(10512, {Int(6)});
    EXPECT_EQ(Word(0), 0x20u);
    EXPECT_EQ(Word(1), 0x2u);
    EXPECT_EQ(Bits(10511, {Int(33)}).pushes.at(0).Int(), 1);
    Bits(10508, {Int(33)});
    EXPECT_EQ(Bits(10511, {Int(33)}).pushes.at(0).Int(), 0);

    // A number below 10000 asks for that bit to be set, and 10000 plus a number asks for it to be
    // clear. A 0 asks for nothing: the row of zeros passes although bit 0 is clear, and clear bit
    // 0 is asked for as 10000. Every condition given has to hold.
    const struct {
        std::int32_t c[4];
        std::int32_t bit7;
        std::int32_t expected;
    } conditions[] = {
        {{5, 10007, 0, 0}, 0, 1}, {{5, 10007, 0, 0}, 1, 0}, {{6, 0, 0, 0}, 0, 0},
        {{10000, 0, 0, 0}, 0, 1}, {{0, 0, 0, 0}, 1, 1},     {{10005, 0, 0, 0}, 0, 0},
    };
    for (const auto& c : conditions) {
        SetWord(0, 0x20u | (c.bit7 ? 0x80u : 0u));
        EXPECT_EQ(Bits(10515, {Int(c.c[0]), Int(c.c[1]), Int(c.c[2]), Int(c.c[3])}).pushes.at(0).Int(),
                  c.expected)
            << c.c[0] << " " << c.c[1] << " bit 7 " << c.bit7;
    }

    // Lists at offsets 64 (ids) and 128 (expected states); bits 5 set, 7 clear.
    SetWord(0, 0x20u);
    const std::uint32_t ids[] = {5, 7, 9};
    const std::uint32_t expected[] = {1, 0, 1};
    std::memcpy(natives.Local(64), ids, sizeof ids);
    std::memcpy(natives.Local(128), expected, sizeof expected);
    // The skip argument is a bit number from the list, not a position: 9 leaves out the entry for
    // bit 9.
    const auto listed = [&](std::uint16_t id, int count, int skip) {
        return natives
            .Run(1, "local int 0\nlocal int 64\nlocal int 128\nint " + std::to_string(count) + "\nint " +
                        std::to_string(skip) + "\nlib " + std::to_string(id) + "\n")
            .pushes.at(0)
            .Int();
    };
    // 10513 wants every compared entry to match and at least one to be compared. 10514 is content
    // with one match: with 5 skipped, bit 7 is clear as expected and settles it, although bit 9
    // differs.
    EXPECT_EQ(listed(10513, 2, -1), 1);
    EXPECT_EQ(listed(10513, 3, -1), 0); // bit 9 is clear
    EXPECT_EQ(listed(10513, 3, 9), 1);
    EXPECT_EQ(listed(10513, 1, 5), 0); // nothing compared
    EXPECT_EQ(listed(10514, 0, -1), 0);
    EXPECT_EQ(listed(10514, 3, 5), 1);

    // Searches: by bit pattern, by rounded value, by mask.
    const std::int32_t values[] = {4, 0x40400000 /* 3.0f */, 3, 0x1234};
    std::memcpy(natives.Local(64), values, sizeof values);
    const auto find = [&](std::uint16_t id, const std::string& value) {
        return natives.Run(1, "local int 64\nint 4\n" + value + "\nlib " + std::to_string(id) + "\n")
            .pushes.at(0)
            .Int();
    };
    // The same argument finds different words. By bit pattern it meets 3.0f at index 1; rounded to
    // the integer 3 it passes that word by and meets index 2.
    EXPECT_EQ(find(10506, "float 3"), 1);
    EXPECT_EQ(find(10523, "float 3"), 2);
    EXPECT_EQ(find(10525, "int 9"), -1);
    // The mask is applied to each word before comparing: 0x1234 & 0xFF00 is 0x1200, at index 3.
    EXPECT_EQ(natives.Run(1, "local int 64\nint 4\nint 0xFF00\nint 0x1200\nlib 10524\n").pushes.at(0).Int(),
              3);
    // A count of 0 finds nothing, even though the first word is the 4 looked for.
    EXPECT_EQ(natives.Run(1, "local int 64\nint 0\nint 4\nlib 10506\n").pushes.at(0).Int(), -1);
}

TEST_F(BitNativesTest, BitsOutsideTheVariableChangeNothingAndTestZero) {
    // A variable at the arena's end: only its own words are reachable.
    const std::uint32_t last = sizeof(AI::LocalsArena) - 8;
    // The variable starts 8 bytes before the end, so it has two words and the bits 0 to 63.
    const std::string array = "local int " + std::to_string(last) + "\n";
    const auto run = [&](const std::string& rest) { return natives.Run(1, array + rest); };
    run("int 63\nlib 10507\n");
    run("int 64\nlib 10507\n");
    run("int -1\nlib 10507\n");
    // A range that runs past the end is refused as a whole. Cut off at bit 63 it would have set
    // bits 60 to 63 and made the second word 0xF0000000.
    run("int 60\nint 70\nlib 10509\n");
    std::uint32_t words[2];
    std::memcpy(words, AI::LocalsArena + last, 8);
    EXPECT_EQ(words[1], 0x80000000u);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(run("int 64\nlib 10511\n").pushes.at(0).Int(), 0);
    EXPECT_EQ(run("int 63\nlib 10511\n").pushes.at(0).Int(), 1);

    // The selected array keeps its bounds, and nothing is selected before 10517 runs.
    EXPECT_FALSE(AI::Natives::HasSelectedBitArray());
    EXPECT_EQ(natives.Call(1, 10520, {Int(3)}).pushes.at(0).Int(), 0);
    // With no array selected the bit is dropped and not kept for later: after the selection below,
    // word 0 holds bit 1 and not bit 3.
    natives.Call(1, 10518, {Int(3)});
    // Remembers the array together with its bounds, so the natives after it take a bit number
    // alone and still refuse bit 64.
    run("lib 10517\n");
    ASSERT_TRUE(AI::Natives::HasSelectedBitArray());
    natives.Call(1, 10518, {Int(1)});
    natives.Call(1, 10518, {Int(64)});
    // Clears the bit set through the direct reference earlier, which shows that the selection
    // works on the variable itself and not on a copy.
    natives.Call(1, 10519, {Int(63)});
    std::memcpy(words, AI::LocalsArena + last, 8);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(natives.Call(1, 10520, {Int(1)}).pushes.at(0).Int(), 1);
}

} // namespace
