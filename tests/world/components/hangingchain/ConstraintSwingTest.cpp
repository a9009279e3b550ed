// The grabbed point's swing, the twist and the swing sound.
#include "audio/session/Session.h"
#include "core/math/FastTrig.h"
#include "support/HangingChainKit.h"
#include "support/SessionSounds.h"
#include "support/VectorExpect.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/components/hangingchain/ConstraintScript.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;

// Drives a hanging chain's swing, twist and swing sound one step at a time and compares each
// result with a value worked out by hand. The chain tests mostly start from a small fixture that
// builds a world, an owner with a chain section, and a rider that takes hold through a chain
// command. Test bodies then overwrite swing fields directly, so that a single call has known
// input. Several rules differ between the three games, so the game index given to the world
// builder is part of each case. The sound tests also need a session that opened, because without
// one a start is refused.
constexpr float Pi = std::numbers::pi_v<float>;

// A chain of `count` points on an owner at (0, 0, 10) whose child `riderIndex` has grabbed it.
struct GrabbedChain {
    GrabbedChain(int game, std::uint32_t count, std::size_t riderIndex)
        : world(game), kit(world, Section(count)), rider(kit.AttachRider(riderIndex)) {
        // The rider itself sends the command, so the chain already has a grabbed point when a test
        // body begins.
        kit.Chain().ApplyCommand(&rider, {1, 0, 0});
    }
    // Starting a swing in the third game leaves the grab sound pending for the next chain step.
    ~GrabbedChain() { C::ChainGrabSoundPending() = 0; }
    // A copy would hold a reference to the rider of the original kit, and its destructor would
    // clear the shared pending sound a second time.
    GrabbedChain(const GrabbedChain&) = delete;
    GrabbedChain& operator=(const GrabbedChain&) = delete;
    // Static because it runs inside the constructor's initialiser list, before the kit it feeds
    // exists.
    static ChainSection Section(std::uint32_t count) {
        ChainSection s;
        s.points = FreePoints(count);
        return s;
    }
    C::ConstraintController& Chain() { return kit.Chain(); }

    // Declaration order matters here: the kit is built from the world, and the rider comes from
    // the kit. Destruction runs the other way, so the world outlives the kit.
    WorldBuilder world;
    ChainOwnerKit kit;
    vur::ziz::GameObject& rider;
};

TEST(HangingChainSwing, SyncPhaseFindsThePhaseOfTheAngles) {
    struct Case {
        float angle, previous, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},                         // from rest: at the bottom
        {0.5f, 0.0f, Pi - std::asin(0.5f)},         // rising
        {0.3f, 0.5f, std::asin(0.3f)},              // falling above zero
        {-0.5f, 0.0f, 2.0f * Pi - std::asin(0.5f)}, // falling below zero
        {2.0f, 0.0f, Pi - Pi / 2.0f},               // clamped to the amplitude
    };
    for (const Case& c : cases) {
        C::ConstraintSwing swing;
        swing.maximumAngle = 1.0f;
        // If the 3 were used as it stands, the angle 0.5 would give asin(0.167), about 0.167, in
        // place of asin(0.5), about 0.524, and the rows would fail.
        swing.amplitude = 3.0f; // counts as 1
        swing.angle = c.angle;
        swing.previousAngle = c.previous;
        // Set beforehand so that the last check shows SyncPhase clearing it.
        swing.turned = 1;
        swing.SyncPhase();
        EXPECT_NEAR(swing.phase, c.expected, 1e-5f) << c.angle << " from " << c.previous;
        EXPECT_FALSE(swing.turned);
    }
}

TEST(HangingChainSwing, ThePhaseAdvancesByTheGamesRule) {
    struct Case {
        int game;
        float dt, time, expected;
    };
    // Worked out, the rows expect 0.4, about 0.514 and about 9.42. The reference time of 9 in the
    // first two rows must have no effect, and in the last row the starting phase of 0.2 is
    // replaced, not added to.
    const Case cases[] = {
        {0, 0.1f, 9.0f, 0.2f + 0.1f / 0.5f},               // step time / period
        {1, 0.1f, 9.0f, 0.2f + 0.1f * (Pi / 2.0f) / 0.5f}, // quarter cycles
        {2, 0.0f, 3.0f, 3.0f * (Pi / 2.0f) / 0.5f},        // no step: taken from the reference time
    };
    for (const Case& c : cases) {
        // Advance takes no game argument, so the world built for the row is what selects the rule.
        WorldBuilder world(c.game);
        C::ConstraintSwing swing;
        swing.period = 0.5f;
        swing.phase = 0.2f;
        swing.Advance(c.dt, c.time);
        EXPECT_NEAR(swing.phase, c.expected, 1e-5f) << "game " << c.game;
        // Compared with FastSin instead of std::sin, since the tolerance of 1e-6 leaves little
        // room for a different sine.
        EXPECT_NEAR(swing.angle, Engine::Math::FastSin(swing.phase) * swing.maximumAngle, 1e-6f) << c.game;
    }
}

TEST(HangingChainSwing, StartDecayAtHalfTheMaximumSettlesLinearlyAndStopsAtZero) {
    for (int game : {1, 2}) {
        GrabbedChain g(game, 3, 2);
        C::ConstraintController& chain = g.Chain();
        chain.StartSwinging(0.75f, 1.0f, 0.0f, 1.0f);
        // Written after StartSwinging so that the decay begins from round numbers: half of a
        // maximum angle of 1.
        chain.swing.maximumAngle = 1.0f;
        chain.swing.angle = 0.5f;
        // Set so that the check below can show StartDecay clearing it.
        chain.freeHanging = 1;
        chain.StartDecay(2.0f);
        EXPECT_EQ(chain.swing.amplitude, 0.5f) << game;
        EXPECT_EQ(chain.swing.rampTime, -2.0f) << game;
        EXPECT_TRUE(chain.swingForced && !chain.freeHanging) << game;
        // From 0.5, losing 0.05 on each step of 0.1 seconds, the angle reaches zero after ten
        // steps.
        float expected = 0.5f;
        int steps = 0;
        // The limit of 20 ends the loop even if the decay never reports that it stopped.
        while (!chain.swing.stopped && steps < 20) {
            const float before = chain.swing.angle;
            chain.swing.Advance(0.1f, 0.0f);
            ++steps;
            expected -= 0.05f; // half the maximum angle per second
            EXPECT_NEAR(chain.swing.angle, expected, 1e-5f) << "game " << game << " step " << steps;
            EXPECT_EQ(chain.swing.previousAngle, before);
        }
        EXPECT_GE(steps, 10) << game;
        EXPECT_LE(steps, 11) << game;
        chain.swing.Advance(0.1f, 0.0f);
        EXPECT_EQ(chain.swing.angle, 0.0f) << "a stopped decay stays at zero";
    }
    // The first game has no decay: the swing keeps its full sine.
    GrabbedChain g(0, 3, 2);
    C::ConstraintController& chain = g.Chain();
    chain.StartSwinging(0.75f, 1.0f, 0.0f, 1.0f);
    chain.swing.maximumAngle = 1.0f;
    chain.swing.angle = 0.5f;
    // The same call as in the later games, but here it must leave the sine running: after one step
    // the angle is still the sine of the phase, with no factor needed because the maximum angle is
    // 1.
    chain.StartDecay(2.0f);
    chain.swing.Advance(0.1f, 0.0f);
    EXPECT_FALSE(chain.swing.stopped);
    EXPECT_NEAR(chain.swing.angle, Engine::Math::FastSin(chain.swing.phase), 1e-6f);
}

TEST(HangingChainSwing, PlacesTheGrabbedPointsBelowThePivotAndAdvancesOnce) {
    // The rider holds point 1 of four. Point 3 is marked as grabbed by hand and point 2 as free,
    // so one call has two grabs with a gap between them.
    GrabbedChain g(1, 4, 1);
    C::ConstraintController& chain = g.Chain();
    chain.points[3].type = C::ChainGrabbedPoint;
    chain.points[2].type = C::ChainFreePoint;
    const float phase = chain.swing.phase;
    chain.PlaceGrabbedPoint(ChainStepSeconds, 0.0f);
    EXPECT_TRUE(chain.placed);
    EXPECT_NEAR(chain.swing.phase, phase + ChainStepSeconds * (Pi / 2.0f) / 0.75f, 1e-6f)
        << "advanced by the first grab only";
    // Swinging about Y: the frame's Z row is (sin a, 0, cos a); each grab hangs (i + 1) segments below.
    const float a = chain.swing.angle;
    // This row is the chain's direction at angle a, and a segment is one unit long. Point 1
    // therefore sits two units from the pivot and point 3 four units, both using the one angle
    // advanced in this step.
    const Vec3 z{std::sin(a), 0.0f, std::cos(a)};
    ExpectNear(g.kit.Position(1), Vec3{0, 0, 10} - z * 2.0f, "first grab", 1e-5f);
    ExpectNear(g.kit.Position(3), Vec3{0, 0, 10} - z * 4.0f, "second grab", 1e-5f);
    // The link above the first grab gets its target on the line to the pivot.
    ExpectNear(chain.points[0].linkTarget, Vec3{0, 0, 10} - z, "link target", 1e-5f);

    // The placed flag is still set from the first call, so the phase must not move again.
    chain.PlaceGrabbedPoint(ChainStepSeconds, 0.0f);
    EXPECT_NEAR(chain.swing.phase, phase + ChainStepSeconds * (Pi / 2.0f) / 0.75f, 1e-6f)
        << "placed once per step";

    // Without a grabbed point the call still counts as done and the swing stays.
    chain.ReleaseAll();
    // Cleared by hand, because with the flag still set the call would have nothing to do and the
    // checks below would prove nothing.
    chain.placed = 0;
    chain.freeHanging = 0;
    const float stayed = chain.swing.phase;
    chain.PlaceGrabbedPoint(ChainStepSeconds, 0.0f);
    EXPECT_TRUE(chain.placed);
    EXPECT_EQ(chain.swing.phase, stayed);
}

TEST(HangingChainSwing, TwistLandsExactlyOnAQuarterTurn) {
    GrabbedChain g(1, 3, 2);
    C::ConstraintController& chain = g.Chain();
    // Placed one unit off the owner's vertical axis so that the turn can be seen: (1, 0, 8) must
    // end at (0, 1, 8). An object on the axis would not move.
    PlaceObject(g.kit.Child(1), {1, 0, 8});
    chain.StartTwist(0.2f, 0.5f, {0, 1, 0});
    ASSERT_TRUE(chain.twisting);
    int steps = 0;
    // The step limit keeps a twist that does not finish from hanging the test.
    while (chain.twisting && steps < 1000) {
        chain.Twist(ChainStepSeconds);
        ++steps;
    }
    EXPECT_FALSE(chain.twisting);
    // The last step may carry the stored angle past a quarter turn, yet the owner's matrix must
    // show exactly a quarter. Code that needs the final orientation should read the matrix, not
    // this angle.
    EXPECT_GE(chain.twistAngle, Pi / 2.0f) << "the stored angle is not clamped";
    ExpectNear(g.kit.Owner().worldTransform.matrix.Axis(0), {0, 1, 0}, "owner's X row", 1e-5f);
    ExpectNear(g.kit.Position(1), {0, 1, 8}, "a hanging object turns with the owner", 1e-4f);
    const float speed = chain.twistSpeed;
    chain.Twist(ChainStepSeconds);
    EXPECT_EQ(chain.twistSpeed, speed) << "a finished twist stays";
}

TEST(HangingChainSwing, StartTwistWithoutAnAccelerationTimeOnlySetsTheAxis) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(2);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    chain.twistScale = 0.3f;
    // A marker value: with an acceleration time of zero the call must leave it alone, while the
    // scale set above it must change.
    chain.twistAcceleration = 7.0f;
    // The axis need not have unit length. Its Y component selects swinging about X, and its
    // negative sign sets swingSign.
    chain.StartTwist(0.0f, 1.0f, {0, -2, 0});
    EXPECT_EQ(chain.twistScale, 1.0f);
    EXPECT_TRUE(chain.swingAboutX);
    EXPECT_FALSE(chain.swingAboutY);
    EXPECT_TRUE(chain.swingSign);
    EXPECT_FALSE(chain.twisting);
    EXPECT_EQ(chain.twistAcceleration, 7.0f);
}

TEST(HangingChainSwing, OneSwingSoundPerPassThroughTheBottomThreaded) {
    GrabbedChain g(1, 3, 2);
    SessionSounds sounds(1, {C::ChainSwingEvent});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    C::ConstraintController& chain = g.Chain();
    // Sets both angles by hand, so each call stands for one step of motion without advancing the
    // swing.
    auto pass = [&](float angle, float previous) {
        chain.swing.angle = angle;
        chain.swing.previousAngle = previous;
        chain.UpdateSwingSound();
    };
    // These three steps cross the bottom from 0.1 to -0.05 and together must start one sound, not
    // one for each step spent near zero.
    pass(0.05f, 0.1f);
    pass(0.01f, 0.05f);
    pass(-0.05f, 0.01f);
    EXPECT_EQ(sounds.Events(), std::vector<std::uint32_t>{C::ChainSwingEvent});
    // The sound belongs to the chain's owner, not to the rider who swings on it.
    EXPECT_EQ(sounds.Played()[0].token, Engine::World::Objects::TokenOf(&g.kit.Owner()));
    EXPECT_EQ(sounds.Played()[0].category, 2);
    EXPECT_TRUE(chain.swingSoundMayFade);
    // Turning at an extreme makes the chain forget its sound, which is what lets the next pass
    // through the bottom start a new one.
    chain.swing.turned = 1; // the swing turned at an extreme
    pass(-0.7f, -0.75f);
    EXPECT_EQ(chain.swingSound, -1);
    chain.swing.turned = 0;
    pass(0.5f, 0.5f);   // no motion
    pass(0.09f, 0.2f);  // not at the bottom yet
    pass(0.03f, 0.09f); // the next pass
    EXPECT_EQ(sounds.Played().size(), 2u);
    // With no sound tracked, the held flag is the one thing left that can block the start.
    chain.swingSound = -1;
    chain.swingHeld = 1;
    pass(0.0f, 0.05f);
    EXPECT_EQ(sounds.Played().size(), 2u) << "a held swing starts no sound";
    chain.swingHeld = 0;
    sounds.Close(); // no session: the start is refused
    pass(0.0f, 0.05f);
    EXPECT_EQ(chain.swingSound, -1);
    EXPECT_FALSE(chain.swingSoundMayFade);
}

TEST(HangingChainSwing, ThirdGameDropsAnEndedSoundAndFadesItWhenStillThreaded) {
    GrabbedChain g(2, 3, 2);
    SessionSounds sounds(2, {C::ChainSwingEventThirdGame});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    C::ConstraintController& chain = g.Chain();
    chain.swing.angle = 0.05f;
    chain.swing.previousAngle = 0.1f;
    chain.UpdateSwingSound();
    ASSERT_EQ(sounds.Events(), std::vector<std::uint32_t>{C::ChainSwingEventThirdGame});
    // Ends the sound in the session while the chain still stores its handle. The next update, with
    // the same angles, must notice this and start a second sound.
    sounds.End(chain.swingSound);
    chain.UpdateSwingSound();
    EXPECT_EQ(sounds.Played().size(), 2u) << "an ended sound no longer blocks the next";

    // Let go while still: the tracked sound fades out, once.
    chain.freeHanging = 1;
    chain.swing.angle = chain.swing.previousAngle = 0.0f;
    // Equal positions and equal angles make the point count as still, which together with free
    // hanging leads to the fade.
    chain.points[2].previousPosition = g.kit.Position(2);
    const std::int32_t tracked = chain.swingSound;
    EXPECT_FALSE(SessionSounds::Fading(tracked));
    chain.UpdateSwingSound();
    EXPECT_TRUE(SessionSounds::Fading(tracked));
    EXPECT_FALSE(chain.swingSoundMayFade);
    // A second update must neither restart the fade nor drop the handle.
    chain.UpdateSwingSound();
    EXPECT_EQ(chain.swingSound, tracked);
    Engine::Audio::Session::UpdateRequests(0.2);
    Engine::Audio::Session::UpdateRequests(0.0);
    EXPECT_FALSE(Engine::Audio::Session::IsSoundActive(tracked)) << "faded out";
}

TEST(HangingChainSwing, TheGrabbedPointIsStillWhenItBarelyMovedAndTheSwingIsSmall) {
    struct Case {
        int game;
        std::uint8_t freeHanging;
        float angle;
        float moved;
        bool still;
    };
    // The limit is 0.1 units. In row three the rider hangs three segments down, so the swing
    // reaches sin(0.05) * 3, about 0.15, which is too far. The last row has the same angle but
    // passes, because the first game asks for free hanging and does not apply that reach.
    const Case cases[] = {
        {1, 0, 0.0f, 0.05f, true},   {1, 0, 0.0f, 0.2f, false}, // moved too far
        {1, 0, 0.05f, 0.0f, false},                             // sin(0.05) * 3 segments reaches past 0.1
        {0, 0, 0.05f, 0.05f, false},                            // first game: only while free hanging
        {0, 1, 0.05f, 0.05f, true},
    };
    for (const Case& c : cases) {
        GrabbedChain g(c.game, 3, 2);
        C::ConstraintController& chain = g.Chain();
        chain.freeHanging = c.freeHanging;
        chain.swing.angle = chain.swing.previousAngle = c.angle;
        // Moves the remembered position instead of the point, so the distance covered in the step
        // is exactly the row's value.
        chain.points[2].previousPosition = g.kit.Position(2) - Vec3{c.moved, 0, 0};
        EXPECT_EQ(chain.IsGrabbedPointStill(0.1f), c.still) << "game " << c.game << " angle " << c.angle;
        // With a limit of zero no row counts as still, not even the one that did not move.
        EXPECT_FALSE(chain.IsGrabbedPointStill(0.0f));
    }
}

} // namespace
