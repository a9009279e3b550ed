/*
 * Checks the mapping between pointers and 32-bit tokens, which are handed out in steps of 4, with
 * 0 standing for null. The counter and the mapping outlive a test, so expectations are relative to
 * the counter's value at the start, and the tests forget their addresses at the end.
 */
#include "ai/machine/PointerTokens.h"

#include <gtest/gtest.h>

namespace {

namespace AI = Engine::AI;

TEST(PointerTokensTest, TokensCountUpAndStay) {
    char texts[3] = {};
    const std::uint32_t first = AI::NextPointerToken();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(AI::TokenFromPointer(nullptr), 0u);
    EXPECT_EQ(AI::TokenFromPointer(&texts[0]), first);
    EXPECT_EQ(AI::TokenFromPointer(&texts[1]), first + 4);
    EXPECT_EQ(AI::TokenFromPointer(&texts[0]), first) << "the same pointer, the same token";
    EXPECT_EQ(AI::PointerFromToken(first + 4), &texts[1]);
    EXPECT_EQ(AI::PointerFromToken(0), nullptr);

    // Forgotten tokens resolve to null; their pointers get new tokens; the counter never goes back.
    AI::ForgetTokensInRange(texts, 2);
    EXPECT_EQ(AI::PointerFromToken(first), nullptr);
    EXPECT_EQ(AI::TokenFromPointer(&texts[1]), first + 8);
    AI::ForgetTokensInRange(nullptr, 8);
    AI::ForgetTokensInRange(texts, 0);
    // A null start or a zero length forgets nothing.
    EXPECT_EQ(AI::PointerFromToken(first + 8), &texts[1]);
    AI::ForgetTokensInRange(texts, sizeof(texts));
}

TEST(PointerTokensTest, TheLastTokenIsFFFFFFFC) {
    char texts[3] = {};
    const std::uint32_t saved = AI::NextPointerToken();
    const std::uint32_t kept = AI::TokenFromPointer(&texts[2]);
    AI::SetNextPointerTokenForTesting(0xFFFFFFFCu);
    EXPECT_EQ(AI::TokenFromPointer(&texts[0]), 0xFFFFFFFCu);
    // 0xFFFFFFFC + 4 wraps to 0, which from then on means that the tokens have run out.
    EXPECT_EQ(AI::NextPointerToken(), 0u);
    EXPECT_EQ(AI::TokenFromPointer(&texts[1]), 0u) << "no more tokens";
    EXPECT_EQ(AI::TokenFromPointer(&texts[2]), kept) << "a pointer with a token keeps it";
    AI::ForgetTokensInRange(texts, sizeof(texts));
    // The token equal to saved went to texts[2], so counting resumes one step after it.
    AI::SetNextPointerTokenForTesting(saved + 4);
}

} // namespace
