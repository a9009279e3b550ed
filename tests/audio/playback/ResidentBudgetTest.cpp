/*
 * Memory held by parts is charged per data block and not per source, against a budget fixed at
 * construction. ResidentInput::Create charges the blocks that a part needs and returns an empty
 * pointer if the new ones do not fit. The charge lasts as long as the input, so the tests reset
 * inputs and read BytesInUse after each step. Streamed sources bring no block and cost nothing.
 */
#include "audio/playback/ResidentBudget.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Playback;

Assets::PartSource Resident(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    Assets::PartSource source;
    source.residentData = std::move(bytes);
    source.channels = 1;
    source.sampleRate = 22050;
    return source;
}

std::shared_ptr<const std::vector<std::uint8_t>> Block(std::size_t bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes, std::uint8_t{1});
}

TEST(ResidentBudget, ChargesABlockSharedByTwoPartsOnceUntilItsLastUserGoes) {
    auto budget = std::make_shared<ResidentBudget>(1 << 20);
    const auto shared = Block(1000);
    PartSpec spec;
    // Four uses in two inputs, one charge. Amounts are compared with capacity() because a vector
    // may hold more memory than its size.
    spec.sources = {Resident(shared), Resident(shared)}; // twice in one part too
    auto first = ResidentInput::Create(budget, spec);
    auto second = ResidentInput::Create(budget, spec);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(budget->BytesInUse(), shared->capacity());
    first.reset();
    EXPECT_EQ(budget->BytesInUse(), shared->capacity());
    second.reset();
    EXPECT_EQ(budget->BytesInUse(), 0u);
}

TEST(ResidentBudget, RefusesAPartOneByteOverTheFreeBudgetAndChangesNothing) {
    const auto held = Block(600);
    const auto fresh = Block(401);
    const auto known = Block(50);
    // With held and known in use, the free budget is one byte less than fresh needs.
    auto budget =
        std::make_shared<ResidentBudget>(held->capacity() + known->capacity() + fresh->capacity() - 1);
    PartSpec first;
    first.sources = {Resident(held), Resident(known)};
    auto holding = ResidentInput::Create(budget, first);
    ASSERT_TRUE(holding);
    const std::uint64_t before = budget->BytesInUse();

    PartSpec over;
    // The known block is already charged and costs nothing more, so fresh alone decides the
    // refusal.
    over.sources = {Resident(known), Resident(fresh)};
    EXPECT_FALSE(ResidentInput::Create(budget, over));
    EXPECT_EQ(budget->BytesInUse(), before);
    holding.reset();
    EXPECT_EQ(budget->BytesInUse(), 0u); // the refused part left no charge behind
}

TEST(ResidentBudget, StreamedSourcesChargeNothingAndAlwaysFit) {
    Karnwick::Testing::TempFolder folder;
    // A budget of one byte would refuse even the four bytes of this file if they were charged.
    auto budget = std::make_shared<ResidentBudget>(1);
    Assets::PartSource streamed;
    streamed.streamFile = std::make_shared<Streaming::File>(folder.Write("part.sbf", "abcd"), 4);
    streamed.channels = 1;
    streamed.sampleRate = 22050;
    PartSpec spec;
    spec.sources = {streamed, streamed};
    auto input = ResidentInput::Create(budget, spec);
    EXPECT_TRUE(input);
    EXPECT_EQ(budget->BytesInUse(), 0u);
}

} // namespace
