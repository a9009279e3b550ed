/*
 * Checks the table of script value types, the copying of values by type and the rounding of floats
 * to integers. A type index selects a code, a counted size and a number of bytes to copy, and the
 * last two need not agree. Copying an object reference also resolves small symbolic values through
 * the designated slots or the current object, so that test sets up global state first.
 */
#include "ai/MachineFixture.h"

#include <bit>
#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

using ValueTypesTest = MachineTest;

// Installed as the objectToken hook; the fixed 0x5008 for a non-null object makes a resolved
// current object easy to recognise.
std::uint32_t TokenOfCurrent(const void* object) {
    return object ? 0x5008u : 0;
}

TEST_F(ValueTypesTest, TableCodesSizesAndClasses) {
    EXPECT_EQ(AI::TypeCode(AI::Type::StringRef), 44);
    EXPECT_EQ(AI::TypeSize(AI::Type::Record), 52u);
    EXPECT_EQ(AI::TypeCode(28), 50);
    EXPECT_EQ(AI::TypeSize(29), 0u);
    // Index 25 counts 4 bytes but copies 12.
    EXPECT_EQ(AI::TypeSize(25), 4u);
    EXPECT_EQ(AI::CopyBytes(25), 12u);
    std::uint8_t source[52], target[52] = {};
    for (int i = 0; i < 52; ++i)
        source[i] = static_cast<std::uint8_t>(i + 1);
    AI::CopyValueByType(25, source, target);
    // Byte 11 is the last of the 12 copied and holds 11 + 1; byte 12 keeps its zero.
    EXPECT_EQ(target[11], 12);
    EXPECT_EQ(target[12], 0);
    AI::CopyValueByType(AI::Type::Record, source, target);
    EXPECT_EQ(target[51], 52);
    std::uint8_t untouched[8] = {};
    AI::CopyValueByType(29, source, untouched);
    EXPECT_EQ(untouched[0], 0) << "no copy for an index of 29";
}

TEST_F(ValueTypesTest, ObjectReferencesResolveTheirSymbols) {
    AI::VmHooks().objectToken = TokenOfCurrent;
    int object = 0;
    AI::Regs.currentObject = reinterpret_cast<vur::ziz::GameObject*>(&object);
    auto copied = [](std::uint32_t value) {
        std::uint32_t out = 0;
        AI::CopyValueByType(AI::Type::ObjectRef, &value, &out);
        return out;
    };
    AI::Designated = {};
    EXPECT_EQ(copied(1), 0u) << "empty designated slots";
    EXPECT_EQ(copied(2), 0u);
    AI::Designated.slot[0] = 0x1004;
    AI::Designated.slot[1] = 0x1008;
    EXPECT_EQ(copied(1), 0x1004u);
    EXPECT_EQ(copied(2), 0x1008u);
    EXPECT_EQ(copied(0x1234), 0x1234u);
    for (int game : {0, 1, 2}) {
        Engine::Core::App().gameIndex = game;
        EXPECT_EQ(copied(3), game == 2 ? 0x5008u : 3u) << game;
    }
    // The loop leaves gameIndex at 2, so the value 3 is still resolved, now to the hook's 0 for
    // null.
    AI::Regs.currentObject = nullptr;
    EXPECT_EQ(copied(3), 0u) << "no current object";
}

TEST_F(ValueTypesTest, RoundingIsToNearestWithTiesToEven) {
    struct Case {
        float value;
        std::int32_t rounded;
    } const cases[] = {
        {2.5f, 2},
        {-2.5f, -2},
        {3.5f, 4},
        {0.49999997f, 0},
        {-0.0f, 0},
        {1e9f, 1000000000},
        {4294967296.0f + 5.0f * 512.0f, 2560},
        {3e9f, static_cast<std::int32_t>(3000000000u)},
        {std::nanf(""), 0},
        {INFINITY, 0},
        {-INFINITY, 0},
        {1e30f, 0},
    };
    // Past the signed range the low 32 bits of the integer remain: 2^32 + 2560 gives 2560, and 3e9
    // gives -1294967296. NaN and the infinities give 0.
    for (const Case& c : cases)
        EXPECT_EQ(AI::RoundToInt32(c.value), c.rounded) << c.value;
    EXPECT_EQ(AI::Widen(-3), -3.0f);
}

} // namespace
