/*
 * Sends events to timed screen-effect sequences, steps them by hand and checks the global effect
 * state they leave. An event stores a kind, command or phase in the sequence, and a later Step
 * carries the command out, so the tests send events first and step afterwards. Step works with the
 * time reached before it, so a new phase shows its value for time 0 first. A running sequence
 * claims the effects it drives and has released them by the time Step returns false. Because that
 * state is global, a ScreenEffectsScope is made before anything is stepped.
 */
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "fx/screen/Sequence.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/ScreenEffectsScope.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace Effects = Engine::FX::ScreenEffects;

constexpr float SequenceStep = 1.0f / 60.0f;

// The start command is left pending for the first Step to pick up. Types 0, 1 and 2 give kinds 1,
// 2 and 3; others, such as 7 and -1, give kind 4. A random of 0.5 makes the pinch jitter, random -
// 0.5, zero.
Effects::Sequence Started(std::int32_t kindType, float random = 0.5f) {
    Effects::Sequence q;
    q.random = random;
    Effects::SetModeFromEvent(q, Effects::KindEvent, kindType);
    Effects::SetModeFromEvent(q, Effects::CommandEvent, 1);
    return q;
}

// Steps until the sequence ends or the step count runs out; the number of steps taken.
int RunUntilEnd(Effects::Sequence& q, int most = 1000) {
    // The step that returns false is counted too; -1 means the sequence was still running after
    // the last allowed step.
    for (int n = 1; n <= most; ++n)
        if (!q.Step(SequenceStep))
            return n;
    return -1;
}

TEST(ScreenSequenceEvents, EventsSetKindCommandPhaseAndPulse) {
    // A 0 in an expected column also proves that the event leaves that field alone. Types out of
    // range are treated differently: 26101 and 26300 turn them into 4, while 26100 drops command 6
    // and leaves nothing pending. 26301 cuts the diffusion with both types but pulses with type 3
    // alone.
    struct Case {
        std::int32_t event, type;
        std::int32_t kind, command, phase;
        std::uint8_t pulse, cut;
    } cases[] = {
        {26101, 0, 1, 0, 0, 0, 0},  {26101, 2, 3, 0, 0, 0, 0}, {26101, 7, 4, 0, 0, 0, 0},
        {26101, -1, 4, 0, 0, 0, 0}, {26100, 5, 0, 5, 0, 0, 0}, {26100, 6, 0, 0, 0, 0, 0},
        {26300, 3, 0, 0, 3, 0, 0},  {26300, 9, 0, 0, 4, 0, 0}, {26301, 3, 0, 0, 0, 1, 1},
        {26301, 2, 0, 0, 0, 0, 1},  {26200, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Effects::Sequence q;
        Effects::SetModeFromEvent(q, c.event, c.type);
        EXPECT_EQ(q.kind, c.kind) << c.event << " " << c.type;
        EXPECT_EQ(q.pendingCommand, c.command) << c.event << " " << c.type;
        EXPECT_EQ(q.phase, c.phase) << c.event << " " << c.type;
        EXPECT_EQ(q.pulseActive, c.pulse) << c.event << " " << c.type;
        EXPECT_EQ(q.diffusionCutRequest, c.cut) << c.event << " " << c.type;
    }
}

TEST(ScreenSequenceStep, NoTimeNoKindOrInactiveEffectsChangeNothing) {
    struct Case {
        float dt;
        std::int32_t kind;
        std::uint8_t active;
    } cases[] = {
        {0.0f, 1, 1},
        {-SequenceStep, 1, 1},
        {std::numeric_limits<float>::quiet_NaN(), 1, 1},
        {std::numeric_limits<float>::infinity(), 1, 1},
        {SequenceStep, 0, 1},
        {SequenceStep, 1, 0},
    };
    for (const Case& c : cases) {
        ScreenEffectsScope scope(1);
        Effects::ActiveFlag() = c.active;
        Effects::Sequence q = Started(0);
        q.kind = c.kind;
        EXPECT_TRUE(q.Step(c.dt)) << c.dt;
        // An ignored step must not use up the command, or a frame without time would swallow the
        // start.
        EXPECT_EQ(q.pendingCommand, 1) << c.dt;
        EXPECT_EQ(q.time, 0.0f) << c.dt;
        EXPECT_EQ(Effects::CurrentState().switches[17], 0) << c.dt;
        EXPECT_EQ(Effects::CurrentState().pinch.gridSize, 20.0f) << c.dt;
        EXPECT_FALSE(Effects::IsClaimed(17)) << c.dt;
    }
}

TEST(ScreenSequenceStep, AKindWithoutBehaviourNeverEnds) {
    ScreenEffectsScope scope(1);
    Effects::Sequence q = Started(7);
    ASSERT_EQ(q.kind, 4);
    EXPECT_EQ(RunUntilEnd(q), -1);
    // The command is taken although this kind does nothing with it, and the clock runs on to about
    // 16.67 s. The tolerance covers the rounding of 1000 float additions.
    EXPECT_EQ(q.pendingCommand, 0);
    EXPECT_NEAR(q.time, 1000 * SequenceStep, 1e-3f);
    for (std::uint32_t effect = 0; effect < Effects::LockTableSize; ++effect)
        EXPECT_FALSE(Effects::IsClaimed(effect)) << effect;
}

TEST(ScreenSequenceFlash, SwitchesItsBlurAndOverlayByGame) {
    struct Case {
        int game;
        bool overlay; // the game has the overlay
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        ScreenEffectsScope scope(c.game);
        Effects::State& s = Effects::CurrentState();
        // Game 2 keeps this blur in a switch of its own, yet the claim is on effect 5 in all three
        // games.
        const auto blurOn = [&] { return c.game == 2 ? s.speedKillSwitch : s.switches[5]; };
        Effects::Sequence q = Started(2);
        ASSERT_EQ(q.kind, 3);
        EXPECT_TRUE(q.Step(SequenceStep));
        EXPECT_EQ(blurOn(), 1);
        EXPECT_TRUE(Effects::IsClaimed(5));
        EXPECT_TRUE(Effects::IsClaimed(29));
        EXPECT_EQ(s.switches[29], c.overlay ? 1 : 0);
        for (int n = 0; n < 30; ++n)
            q.Step(SequenceStep);
        EXPECT_EQ(q.phase, 1);
        EXPECT_FLOAT_EQ(s.overlay[0], c.overlay ? 170.0f / 255.0f : 0.0f);
        EXPECT_EQ(s.overlay[1], 0.0f);
        EXPECT_FLOAT_EQ(s.speedKillStrength, c.game == 2 ? 0.1f : 0.0f);
        Effects::SetModeFromEvent(q, Effects::CommandEvent, 2);
        EXPECT_GT(RunUntilEnd(q), 20);
        EXPECT_EQ(blurOn(), 0);
        EXPECT_EQ(s.switches[29], 0); // back to the saved switch
        EXPECT_FALSE(Effects::IsClaimed(5));
        EXPECT_FALSE(Effects::IsClaimed(29));
        if (!c.overlay)
            EXPECT_EQ(s.overlay[0] + s.overlay[1] + s.overlay[2], 0.0f);
    }
}

TEST(ScreenSequenceFlash, PulseAndDiffusionCut) {
    ScreenEffectsScope scope(2);
    Effects::State& s = Effects::CurrentState();
    Effects::Sequence q = Started(2);
    for (int n = 0; n < 30; ++n)
        q.Step(SequenceStep);
    ASSERT_EQ(q.phase, 1);
    Effects::SetModeFromEvent(q, Effects::CommandEvent, 3); // a white pulse: up over 0.15 s, down again
    // The first step takes the command and works at time 0, the second at 0.075 s, half of the
    // rise: 0.1 + 0.3 = 0.4. The third works at 0.15 s and reaches the peak, 0.7.
    q.Step(0.075f);
    q.Step(0.075f);
    EXPECT_NEAR(s.speedKillStrength, 0.1f + 0.6f * 0.5f, 1e-5f);
    q.Step(0.075f);
    EXPECT_NEAR(s.speedKillStrength, 0.1f + 0.6f, 1e-5f);
    Effects::SetModeFromEvent(q, Effects::CommandEvent, 4); // cut the colour diffusion for one step
    q.Step(SequenceStep);
    EXPECT_EQ(s.diffusion.switchOn, 0);
    // The claim lasts as long as the cut, one step. If it were kept, zone blends, which skip
    // claimed effects, could no longer change the diffusion.
    EXPECT_TRUE(Effects::IsClaimed(21));
    q.Step(SequenceStep);
    EXPECT_EQ(s.diffusion.switchOn, 1);
    EXPECT_FALSE(Effects::IsClaimed(21));
}

TEST(ScreenSequenceTint, FadesMotionBlurAndAGreyOverlayInAndOut) {
    ScreenEffectsScope scope(1);
    Effects::State& s = Effects::CurrentState();
    s.switches[29] = 1; // an overlay that was on before
    s.blurRestart = 0;
    Effects::Sequence q = Started(1);
    q.Step(0.2f);
    EXPECT_EQ(s.switches[1], 1);
    EXPECT_EQ(s.blurRestart, 1);
    EXPECT_EQ(s.blurLevel, 0.0f); // the first step is at time 0
    q.Step(0.2f);
    // Half way through a 0.4 s fade to 0.7. As a byte, 0.35 * 255 = 89.25 is cut to 89, and the
    // full 0.7 later gives 178.5, cut to 178.
    EXPECT_FLOAT_EQ(s.blurLevel, 0.35f);
    EXPECT_EQ(s.blurLevelByte, 89);
    EXPECT_FLOAT_EQ(s.overlay[2], 85.0f / 255.0f);
    q.Step(0.2f);
    EXPECT_EQ(q.phase, 1);
    EXPECT_EQ(s.blurLevelByte, 178);
    EXPECT_TRUE(Effects::IsClaimed(1));
    Effects::SetModeFromEvent(q, Effects::CommandEvent, 2);
    // The three fade-out steps work at 0, 0.3 and 0.6 s. At 0.3 s a quarter of the 0.4 s is left;
    // at 0.6 s the fade is over and Step returns false.
    EXPECT_TRUE(q.Step(0.3f));
    EXPECT_TRUE(q.Step(0.3f));
    EXPECT_FLOAT_EQ(s.blurLevel, 0.7f * 0.25f);
    EXPECT_FALSE(q.Step(0.3f));
    EXPECT_EQ(s.switches[1], 0);
    EXPECT_EQ(s.switches[29], 1);
    EXPECT_FALSE(Effects::IsClaimed(1));
    EXPECT_FALSE(Effects::IsClaimed(29));
}

TEST(ScreenSequencePinch, DiffusionRunsDownThenThePinchWobblesAndTheFadeOutClimbsBackToFour) {
    ScreenEffectsScope scope(1);
    Effects::State& s = Effects::CurrentState();
    Effects::Sequence q = Started(0, 0.7f);
    ASSERT_EQ(Effects::DiffusionStepCount(), 3); // the defaults' strength
    // Before the pinch the diffusion strength runs down by one count a step.
    for (const std::int32_t expected : {2, 1, 0}) {
        EXPECT_TRUE(q.Step(SequenceStep));
        EXPECT_EQ(Effects::DiffusionStepCount(), expected);
    }
    EXPECT_EQ(s.diffusion.secondStep, 0);
    EXPECT_TRUE(Effects::IsClaimed(17) && Effects::IsClaimed(21) && Effects::IsClaimed(24));
    // The pinch fades in over 0.4 s (the step works with the time before it), then holds with a
    // wobbling exponent.
    const float jitter = 0.7f - 0.5f;
    // The clock stands at 1/60 s here, left by the third diffusion step, so the exponent is 0.0125
    // + 0.006 = 0.0185. The two steps after this one work at about 0.217 and 0.417 s, and the
    // second, past 0.4 s, starts phase 1.
    q.Step(0.2f);
    EXPECT_EQ(s.switches[17], 1);
    EXPECT_FLOAT_EQ(s.pinch.exponent, SequenceStep * 0.75f + jitter * 0.03f);
    EXPECT_EQ(s.diffusion.secondStep, 4); // 1.875 + 3
    EXPECT_EQ(s.diffusion.switchOn, 0);
    q.Step(0.2f);
    q.Step(0.2f);
    EXPECT_EQ(q.phase, 1);
    q.Step(0.5f);
    EXPECT_GT(s.pinch.exponent, 0.1f);
    EXPECT_EQ(s.pinch.alpha, 255.0f);
    // Fading out: the pinch shrinks for 0.4 s, then the diffusion climbs back one count a step and the
    // sequence ends at 4.
    Effects::SetModeFromEvent(q, Effects::CommandEvent, 2);
    q.Step(0.2f);
    EXPECT_TRUE(q.Step(0.2f));
    EXPECT_NEAR(s.pinch.exponent, 0.5f * q.pinchExponent, 1e-6f);
    std::vector<std::int32_t> counts;
    for (int n = 0; n < 10; ++n) {
        const bool running = q.Step(SequenceStep);
        // Stored before the break so that the ending step is recorded as well: four steps raise
        // the count to 4, and a fifth finds it there and returns false, hence the second 4.
        counts.push_back(Effects::DiffusionStepCount());
        if (!running)
            break;
    }
    EXPECT_EQ(counts, (std::vector<std::int32_t>{1, 2, 3, 4, 4}));
    EXPECT_EQ(s.switches[17], 0);
    EXPECT_EQ(s.switches[24], 0);
    EXPECT_EQ(s.diffusion.secondStep, 128);
    EXPECT_EQ(s.diffusion.switchOn, 1);
    EXPECT_FALSE(Effects::IsClaimed(17) || Effects::IsClaimed(21) || Effects::IsClaimed(24));
}

TEST(ScreenSequencePinch, QuickEndOfATintBecomesAPinchThatEndsAfterPointThreeSeconds) {
    ScreenEffectsScope scope(1);
    Effects::State& s = Effects::CurrentState();
    Effects::Sequence q = Started(1);
    q.Step(SequenceStep);
    Effects::SetModeFromEvent(q, Effects::CommandEvent, 5);
    // Command 5 turns the tint into kind 1 in phase 3. The steps work at 0, 0.15, 0.25 and 0.35 s,
    // and the last, past 0.3 s, ends the sequence.
    EXPECT_TRUE(q.Step(0.15f));
    EXPECT_EQ(q.kind, 1);
    EXPECT_EQ(q.phase, 3);
    EXPECT_EQ(s.pinch.exponent, 0.0f); // the bump starts at 0
    EXPECT_TRUE(q.Step(0.1f));
    EXPECT_NEAR(s.pinch.alpha, 200.0f, 1e-3f); // half way: the top of the bump
    EXPECT_TRUE(Effects::IsClaimed(17));
    EXPECT_TRUE(q.Step(0.1f));
    EXPECT_FALSE(q.Step(0.1f));
    EXPECT_EQ(s.switches[17], 0);
    EXPECT_FALSE(Effects::IsClaimed(17));
}

TEST(ScreenSequenceNodes, NodesHoldingSequencesAreRemoved) {
    using Node = vur::ziz::RenderManagerNode;
    ScreenEffectsScope scope(1); // removed nodes put back what their modes changed
    std::vector<std::shared_ptr<Node>> nodes;
    const std::pair<int, int> specs[] = {{3, 1}, {4, 0}, {5, 3}, {6, 0}}; // id, sequence kind
    for (const auto& [id, kind] : specs) {
        auto node = std::make_shared<Node>();
        node->type = 26;
        node->id = static_cast<std::uint16_t>(id);
        node->sequence.kind = kind;
        nodes.push_back(node);
    }
    // The list is now 3, null, 4, 5, 6. Nodes 3 and 5 have a nonzero kind and go, while the null
    // entry must be passed over and kept. The vector is the sole owner of its nodes, so the weak
    // pointer expires once node 3 is removed.
    nodes.insert(nodes.begin() + 1, nullptr);
    const std::weak_ptr<Node> removed = nodes[0];
    Effects::RemoveSequenceNodes(nodes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], nullptr);
    EXPECT_EQ(nodes[1]->id, 4);
    EXPECT_EQ(nodes[2]->id, 6);
    EXPECT_TRUE(removed.expired());
}

} // namespace
