// Media triggers: a button fires in every tick that sees it pressed; a stick direction fires on the
// first tick, again 300 ms later and then every 50 ms, and a release starts it over.
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"
#include "support/MediaKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace M = Engine::AI::Media;

// Takes a trigger without an owner from the manager's pool and sets it up for one stick direction;
// at() throws on a bad index.
M::Trigger& Stick(std::uint32_t direction) {
    M::Trigger& t = MediaKit::Media().triggers.at(M::AllocateTrigger(nullptr));
    t.kind = M::StickDirection;
    t.direction = direction;
    return t;
}

TEST(MediaTriggers, AHeldStickFiresAtOnceAfter300MsThenEvery50MsAndAReleaseStartsOver) {
    MediaKit kit;
    M::Trigger& right = Stick(3);
    kit.SetLook(1.0f, 0.0f);
    // The firing at 1000 makes the next one due at 1300, then at 1350 and 1400; 1299 and 1349 are
    // the last milliseconds before the first two of these.
    const struct {
        std::uint64_t ms;
        bool fires;
    } held[] = {{1000, true}, {1001, false}, {1299, false}, {1300, true}, {1349, false}, {1350, true}, {1400, true}};
    for (const auto& step : held) {
        kit.SetTicksNs(step.ms * 1'000'000);
        EXPECT_EQ(right.Tick(), step.fires) << step.ms << " ms";
        EXPECT_EQ(right.fired, step.fires ? 1u : 0u);
        // matched stays 1 between firings: it tells that the stick is held, while fired marks the
        // ticks that count.
        EXPECT_EQ(right.matched, 1u);
    }
    EXPECT_EQ(right.repeatState, 2u);
    kit.SetLook(0.2f, 0.2f); // length 0.28: released
    EXPECT_FALSE(right.Tick());
    EXPECT_EQ(right.repeatState, 0u);
    EXPECT_EQ(right.matched, 0u);
    kit.SetLook(1.0f, 0.0f);
    // Only 10 ms after the firing at 1400, when a repeat would not be due before 1450: firing here
    // shows that the release reset the wait.
    kit.SetTicksNs(1'410'000'000);
    EXPECT_TRUE(right.Tick());
    EXPECT_EQ(right.repeatState, 1u);
}

TEST(MediaTriggers, DirectionsSplitTheStickAlongTheDiagonalsWithTiesUpOrDown) {
    MediaKit kit;
    // Equal |x| and |y| go to up or down by the sign of y. The pair 0.2, 0.2 has length 0.28 and
    // gives no direction, while 0.3, 0.05 with length 0.30 does.
    const struct {
        float x, y;
        bool up, down, left, right;
    } cases[] = {
        {0.0f, 1.0f, true, false, false, false},   {0.0f, -1.0f, false, true, false, false},
        {-1.0f, 0.0f, false, false, true, false},  {1.0f, 0.0f, false, false, false, true},
        {0.5f, 0.5f, true, false, false, false},   {0.5f, -0.5f, false, true, false, false},
        {-0.5f, 0.5f, true, false, false, false},  {-0.5f, -0.5f, false, true, false, false},
        {0.3f, 0.05f, false, false, false, true},  {0.2f, 0.2f, false, false, false, false},
    };
    for (const auto& c : cases) {
        kit.SetLook(c.x, c.y);
        const bool expected[] = {c.up, c.down, c.left, c.right, false};
        for (std::uint32_t direction = 0; direction < 5; ++direction) {
            M::Trigger t;
            t.kind = M::StickDirection;
            // The fifth pass asks for direction 9, which is none of the four and must not fire.
            t.direction = direction == 4 ? 9 : direction;
            EXPECT_EQ(t.Tick(), expected[direction]) << c.x << ", " << c.y << " direction " << t.direction;
        }
    }
}

TEST(MediaTriggers, AButtonFiresForPadZeroByTheLowByteOfItsCode) {
    MediaKit kit;
    // 0x104 has the low byte 4 and matches button 4; 20 is 0x14, whose low byte differs although
    // its last hex digit is 4. Pad 1 does not match even with the right code.
    const struct {
        std::uint32_t pad, code;
        int pressed; // script button pressed, -1 none
        bool matched;
    } cases[] = {
        {0, 4, 4, true}, {0, 0x104, 4, true}, {1, 4, 4, false}, {0, 5, 4, false},
        {0, 20, 4, false}, {0, 6, 6, true},   {0, 4, -1, false},
    };
    for (const auto& c : cases) {
        if (c.pressed < 0)
            kit.ReleaseButtons();
        else
            kit.PressButton(c.pressed);
        M::Trigger t;
        t.source = c.pad;
        t.code = c.code;
        EXPECT_EQ(t.Tick(), c.matched) << c.pad << " " << c.code;
        // Unlike for a stick direction, fired is 1 here even without a match; matched and the
        // result carry the answer.
        EXPECT_EQ(t.fired, 1u);
        EXPECT_EQ(t.matched, c.matched ? 1u : 0u);
    }
}

} // namespace
