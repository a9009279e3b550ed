/*
 * Pins the generator's constants, start-up seed and output range. RandomState() refers to the
 * calling thread's state, which the tests set before drawing, and Random() advances that state and
 * returns 15 bits of the new value.
 */
#include "core/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace {

using Engine::Core::Random;
using Engine::Core::RandomState;

TEST(Random, StartupSeedIs18175StepsFromOne) {
    std::uint32_t x = 1;
    for (int i = 0; i < 18175; ++i)
        x = x * 214013u + 2531011u;
    EXPECT_EQ(x, 0xF0A7EE96u) << "the pinned value of the plain loop";

    // A start other than one shows that seeding sets the state afresh and does not step on from
    // the old value.
    RandomState() = 77;
    Engine::Core::SeedRandomForStartup();
    EXPECT_EQ(RandomState(), x);
    EXPECT_EQ(Engine::Core::StartupRandomSteps, 18175);
}

TEST(Random, ResultIsBits16To30OfTheNextState) {
    RandomState() = 1;
    // 1 * 214013 + 2531011 = 2745024; (2745024 >> 16) & 0x7FFF = 41.
    EXPECT_EQ(Random(), 41);
    EXPECT_EQ(RandomState(), 2745024u);

    RandomState() = 0xFFFFFFFFu; // wraps modulo 2^32
    // 0xFFFFFFFF acts as -1 here, so the next state is 2531011 - 214013 = 2316998 and the draw is
    // 35.
    const std::uint32_t next = 0xFFFFFFFFu * 214013u + 2531011u;
    EXPECT_EQ(Random(), static_cast<int>((next >> 16) & 0x7FFF));
    EXPECT_EQ(RandomState(), next);
}

TEST(Random, StaysWithin0To32767AndReachesBothEnds) {
    RandomState() = 1;
    bool sawZero = false, sawMax = false;
    // 2^20 draws give about 32 per possible value, and the set seed makes the run repeatable.
    for (int i = 0; i < 1 << 20; ++i) {
        const int r = Random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        sawZero = sawZero || r == 0;
        sawMax = sawMax || r == 32767;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawMax);
}

TEST(Random, ThreadedStatesAreIndependentAndStartAtOne) {
    Engine::Core::SeedRandomForStartup();
    const std::uint32_t mainState = RandomState();
    std::uint32_t otherStart = 0;
    int otherFirst = -1;
    std::thread other([&] {
        otherStart = RandomState();
        otherFirst = Random();
        for (int i = 0; i < 1000; ++i)
            Random();
    });
    // The results are read only after the join, which orders them after the thread's writes.
    other.join();
    EXPECT_EQ(otherStart, 1u);
    EXPECT_EQ(otherFirst, 41);
    EXPECT_EQ(RandomState(), mainState) << "another thread's draws leave this thread's state alone";
}

} // namespace
