/*
 * Checks the script machine's value stack and its separate call-argument stack, through direct
 * calls and through a small assembled program. Values go on with a type tag and come off as an
 * int, float, reference or string, and the tag decides whether the bits are converted or
 * reinterpreted. The counters of both stacks live in the global AI::Regs, so the checks read them
 * there to see that nothing is left behind. Errors arrive as std::out_of_range and are told apart
 * by their message.
 */
#include "ai/MachineFixture.h"

#include "ai/machine/CallArguments.h"
#include "ai/machine/PointerTokens.h"
#include "ai/machine/StackAccess.h"

#include <bit>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

using StackAccessTest = MachineTest;

TEST_F(StackAccessTest, TakeAndPeekConvertOnlyTheirOwnCase) {
    struct Case {
        std::uint16_t type;
        std::uint32_t bits;
        std::int32_t asInt;
        // Compared as bits, so a value that is reinterpreted (Bool 1 stays 1u) is told apart from
        // one that is converted (Int 7 becomes 7.0f).
        std::uint32_t asFloatBits;
    } const cases[] = {
        {AI::Type::Float, std::bit_cast<std::uint32_t>(2.5f), 2, std::bit_cast<std::uint32_t>(2.5f)},
        {AI::Type::Float, std::bit_cast<std::uint32_t>(-2.5f), -2, std::bit_cast<std::uint32_t>(-2.5f)},
        {AI::Type::Float, std::bit_cast<std::uint32_t>(3.5f), 4, std::bit_cast<std::uint32_t>(3.5f)},
        {AI::Type::Int, 7, 7, std::bit_cast<std::uint32_t>(7.0f)},
        {AI::Type::Bool, 1, 1, 1u}, // a tiny denormal, not 1.0
    };
    for (const Case& c : cases) {
        AI::PushValue(&c.bits, c.type);
        EXPECT_EQ(AI::PeekInt(0), c.asInt);
        // The 0 on top moves the case's value to index 1; the first TakeInt below removes that 0
        // and the second takes the value itself.
        AI::PushInt(0);
        EXPECT_EQ(AI::PeekInt(1), c.asInt) << "peek below the top";
        AI::TakeInt();
        EXPECT_EQ(AI::TakeInt(), c.asInt);
        // The take above consumed the value, so it is pushed again for the float reading.
        AI::PushValue(&c.bits, c.type);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(AI::TakeFloat()), c.asFloatBits);
    }
    EXPECT_EQ(AI::Regs.valueCount, 0);
    EXPECT_EQ(AI::Regs.arenaTop, 0);
}

TEST_F(StackAccessTest, ReferencesAndStrings) {
    std::int32_t variable = 5;
    AI::PushReference(&variable, AI::Type::Int);
    variable = 6;
    EXPECT_EQ(AI::PeekInt(0), 5) << "the slot holds the copy made at the push";
    EXPECT_EQ(AI::TakeReference(), &variable);

    const char text[] = "hello";
    AI::PushPointerToken(text);
    EXPECT_STREQ(AI::TakeString(), "hello");
    // No token was registered under this number, so the lookup gives null, not an empty text.
    const std::uint32_t unknown = 0xFFFFFFF0u;
    AI::PushValue(&unknown, AI::Type::String);
    EXPECT_EQ(AI::TakeString(), nullptr);
    // A pair with key 0xFFFFFFFF is the empty text, without any loader.
    const std::uint32_t pair[2] = {0xFFFFFFFFu, 3};
    AI::PushValue(pair, AI::Type::StringRef);
    EXPECT_STREQ(AI::TakeString(), "");
    // The array is a local, so its tokens are dropped before it goes out of scope; one left behind
    // would name dead stack memory.
    AI::ForgetTokensInRange(text, sizeof(text));
}

TEST_F(StackAccessTest, CallArgumentsAndTheirErrors) {
    auto expectError = [](auto&& call, const char* message) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), message);
        }
    };
    AI::CallArgumentValue out;
    expectError([&] { AI::TakeCallArgument(out); }, "AI call argument index");
    const std::int32_t seven = 7;
    expectError([&] { AI::AddCallArgument(&seven, 29); }, "AI call argument type");
    for (int i = 0; i < AI::CallArgumentCapacity; ++i)
        AI::AddCallArgument(&seven, AI::Type::Int);
    EXPECT_EQ(AI::Regs.argBytes, 4 * AI::CallArgumentCapacity);
    expectError([&] { AI::AddCallArgument(&seven, AI::Type::Int); }, "AI call argument stack overflow");
    // The stack is still full after the refused argument, so it is emptied by hand; otherwise the
    // record below would overflow too.
    AI::Regs.argCount = 0;
    AI::Regs.argBytes = 0;

    // A record argument comes back whole.
    std::uint8_t record[52];
    for (int i = 0; i < 52; ++i)
        record[i] = static_cast<std::uint8_t>(i);
    AI::AddCallArgument(record, AI::Type::Record);
    AI::AddCallArgument(&seven, AI::Type::Int);
    // 52 bytes of record plus 4 of int.
    EXPECT_EQ(AI::Regs.argBytes, 56);
    EXPECT_EQ(AI::TakeCallArgument(out), AI::Type::Int);
    EXPECT_EQ(AI::TakeCallArgument(out), AI::Type::Record);
    EXPECT_EQ(out.bytes[51], 51);
    EXPECT_EQ(AI::Regs.argBytes, 0);
}

TEST_F(StackAccessTest, CallArgumentOperators) {
    // Copy: index 0 is the newest; an index equal to the count is an error. Drop takes n.
    AI::CodeBlock& code = Prepared("int 1\n op pusharg\n int 2\n op pusharg\n int 0\n op copyarg\n int 1\n "
                                   "op copyarg\n int 1\n op droparg\n op takearg");
    Run(code);
    ASSERT_EQ(Values(), 3);
    // The program pushes arguments 1 and 2, copies index 0 (the 2) and index 1 (the 1), drops one
    // argument (the 2) and takes the other (the 1). IntAt counts from the oldest value, hence 2,
    // 1, 1.
    EXPECT_EQ(IntAt(0), 2);
    EXPECT_EQ(IntAt(1), 1);
    EXPECT_EQ(IntAt(2), 1);
    EXPECT_EQ(AI::Regs.argCount, 0);
    try {
        // With one argument on the stack, index 1 equals the count and is refused.
        Run(Prepared("int 1\n op pusharg\n int 1\n op copyarg"));
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "AI call argument index");
    }
}

} // namespace
