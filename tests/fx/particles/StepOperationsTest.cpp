// One particle's substep: life phases, sprite frames, motion, pushers, colour over life, decay and the
// quad axes.
#include "fx/particles/StepOperations.h"

#include "core/math/FastTrig.h"
#include "fx/Colors.h"
#include "fx/particles/Runtime.h"
#include "support/ParticleKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;

// The rate is the inverse of the time, so time left times rate starts at 1 and falls to 0 over the
// phase. A time of 0 gets rate 0, which avoids a division by zero.
P::Particle Fresh(std::uint8_t phase, float left) {
    P::Particle p = P::SpawnDefaults();
    p.phase = phase;
    p.phaseTimeLeft = left;
    p.phaseRate = left > 0 ? 1.0f / left : 0.0f;
    return p;
}

TEST(ParticleStep, LifePhasesPassSeveralInOneStep) {
    RandomStateScope seed{5};
    // Three pairs of limits, for fade-in, life and fade-out. Equal limits in a pair make the
    // durations independent of the seed.
    const P::LifeTiming timing{0.01f, 0.01f, 0.02f, 0.02f, 0.005f, 0.005f};
    P::Particle ages = Fresh(P::PhaseLife, 1.0f);
    EXPECT_TRUE(P::AdvanceLifePhase(ages, timing, 0.1f, {}));
    EXPECT_FLOAT_EQ(ages.phaseTimeLeft, 0.9f);
    EXPECT_EQ(ages.phase, P::PhaseLife);

    // Fade-in of 0.01, life of 0.02 and fade-out of 0.005 all end within 0.05 s.
    P::Particle brief = Fresh(P::PhaseFadeIn, 0.01f);
    // The phases last 0.01 + 0.02 + 0.005 = 0.035 s together, less than the step, so the time left
    // over from one phase has to carry into the next until the particle dies, which false reports.
    EXPECT_FALSE(P::AdvanceLifePhase(brief, timing, 0.05f, {}));
    EXPECT_EQ(brief.phase, P::PhaseFadeOut);

    // Skipping life: the fade-out after fade-in takes its time from the life range.
    P::Particle skips = Fresh(P::PhaseFadeIn, 0.0f);
    // The flag is used up by the change of phase: it reads 0 afterwards. The fade-in has no time
    // left, so the whole 0.001 s comes off the 0.02 s taken from the life range.
    skips.skipLife = 1;
    EXPECT_TRUE(P::AdvanceLifePhase(skips, timing, 0.001f, {}));
    EXPECT_EQ(skips.phase, P::PhaseFadeOut);
    EXPECT_EQ(skips.skipLife, 0);
    EXPECT_FLOAT_EQ(skips.phaseTimeLeft, 0.02f - 0.001f);
}

// Collects the starting frame and then the frame at each return of the tick count to 0. A frame
// that is held is therefore recorded again, which gives the trailing 5s in hold mode.
std::vector<int> Frames(P::SpriteSheet sheet, int mode, int count) {
    P::Particle p = P::SpawnDefaults();
    std::vector<int> out{p.spriteFrame};
    while (static_cast<int>(out.size()) < count) {
        P::StepSpriteFrame(p, sheet, mode, 1.0f / 120.0f); // one tick
        if (p.spriteTicks == 0)
            out.push_back(p.spriteFrame);
    }
    return out;
}

TEST(ParticleStep, SpriteFramesFollowTheirMode) {
    RandomStateScope seed{11};
    // Three by two frames, numbered 0 to 5, with a hold of one tick. Ping-pong shows the end
    // frames once per turn: 4, 5, 4 and 1, 0, 1.
    const P::SpriteSheet sheet{3, 2, 1};
    EXPECT_EQ(Frames(sheet, P::SpritePingPong, 12), (std::vector<int>{0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1}));
    EXPECT_EQ(Frames(sheet, P::SpriteLoop, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(Frames(sheet, P::SpriteHold, 8), (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 5}));
    for (int frame : Frames(sheet, P::SpriteRandom, 200))
        EXPECT_LT(frame, 5) << "never the last frame";

    // 16 x 16 frames is 0 modulo 256: nothing animates, nothing divides by 0.
    P::Particle p = P::SpawnDefaults();
    for (int i = 0; i < 10; ++i)
        P::StepSpriteFrame(p, {16, 16, 1}, P::SpriteRandom, 1.0f);
    EXPECT_EQ(p.spriteFrame, 0);
    EXPECT_EQ(p.spriteTicks, 0);

    // Ticks count at 120 a second toward the hold.
    P::Particle slow = P::SpawnDefaults();
    // 0.05 s at 120 ticks a second is 6 ticks, still under the hold of 10, so the frame has not
    // moved.
    P::StepSpriteFrame(slow, {2, 2, 10}, P::SpriteLoop, 0.05f);
    EXPECT_EQ(slow.spriteTicks, 6);
    EXPECT_EQ(slow.spriteFrame, 0);
}

struct Sound {
    int calls = 0;
    Vec3 at;
    // Static so that it fits a plain function pointer; the context's user pointer brings the Sound
    // back.
    static void Play(void* user, const Vec3& position) {
        auto* self = static_cast<Sound*>(user);
        ++self->calls;
        self->at = position;
    }
};

TEST(ParticleStep, AFloorKillLeavesTheParticleOneRadiusAboveTheFloorAndSounds) {
    P::StepParameters motion;
    P::MotionContext c;
    c.parameters = &motion;
    c.flags.floor = 1;
    c.flags.floorKills = 1;
    c.flags.radiusOffset = 1;
    c.floor = 2.0f;
    Sound sound;
    c.floorKillSound = &Sound::Play;
    c.user = &sound;
    P::Particle p = Fresh(P::PhaseLife, 5.0f);
    // The resting height is the floor plus this radius, 2 + 0.25 = 2.25. Both are exact in binary,
    // so the checks can compare for equality.
    p.radius = 0.25f;
    p.position = {0, 0, 2.2f};
    p.velocity = {0, 0, -60.0f};
    p.held = 0;
    Vec3 force{0, 0, -1};
    P::StepMotion(p, c, 0, force);
    EXPECT_EQ(p.position.z, 2.25f);
    EXPECT_EQ(sound.calls, 1);
    EXPECT_EQ(sound.at.z, 2.25f);
    // The kill does not remove the particle. It puts it into a fade-out with no time left, and the
    // next AdvanceLifePhase reports it dead.
    EXPECT_EQ(p.phase, P::PhaseFadeOut);
    EXPECT_EQ(p.phaseTimeLeft, 0.0f);
    EXPECT_FALSE(P::AdvanceLifePhase(p, {}, 0.016667f, {})) << "it dies at its next ageing";

    // Bouncing instead: restitution turns the vertical speed.
    c.flags.floorKills = 0;
    // The context points to motion, so this value reaches the next StepMotion without c being set
    // up again.
    motion.floorRestitution = 0.5f;
    P::Particle bounce = Fresh(P::PhaseLife, 5.0f);
    bounce.position = {0, 0, 2.1f};
    bounce.velocity = {0, 0, -60.0f};
    P::StepMotion(bounce, c, 0, force);
    // -60 times -0.5, exactly: nothing of the force shows in the result. The particle is put back
    // on the floor at 2.
    EXPECT_EQ(bounce.velocity.z, 30.0f);
    EXPECT_EQ(bounce.position.z, 2.0f);
}

TEST(ParticleStep, OneParticlesFlutterChangesTheForceTheNextSees) {
    P::StepParameters motion;
    // With a period of 1, a phaseTime of 0.125 is an eighth of a turn.
    motion.flutterPeriodMin = motion.flutterPeriodMax = 1.0f;
    motion.rotations[0].angleMin = 1.0f;
    motion.flutterAmplitudeMax = 1.0f;
    P::MotionContext c;
    c.parameters = &motion;
    c.flags.flutter = 1;
    c.forceScale = 1.0f;
    P::Particle a = Fresh(P::PhaseLife, 5.0f);
    a.phaseTime = 0.125f; // an eighth of a turn: sin 0.707
    // StepMotion takes the force by reference and may rewrite it, so particles stepped with the
    // same vector depend on their order.
    Vec3 force{0, 0, -10.0f};
    P::StepMotion(a, c, 0, force);
    const float s = Engine::Math::FastSin(0.125f * 6.2831855f);
    EXPECT_NEAR(a.velocity.y, s, 1e-5f) << "v 0 flutters along y";
    // With s about 0.707, -10 shrinks to -2.93, and since s is above 0.65 the sign turns, leaving
    // +2.93.
    EXPECT_NEAR(force.z, (1.0f - s) * 10.0f, 1e-4f) << "(1 - s) z, negated again above 0.65";
    P::Particle b = Fresh(P::PhaseLife, 5.0f);
    // A copy with flutter off, so the second particle shows the force as the first one left it
    // without changing it again.
    P::MotionContext still = c;
    still.flags.flutter = 0;
    P::StepMotion(b, still, 0, force);
    EXPECT_NEAR(b.velocity.z, (1.0f - s) * 10.0f, 1e-4f) << "the next particle falls by the changed force";
}

TEST(ParticleStep, ADirectionalPusherOfRadiusFourActsWithinTwo) {
    P::PusherContext c;
    c.cap1 = 100.0f;
    c.scale = 1.0f;
    P::PusherPoint pusher;
    pusher.direction[0] = 1.0f;
    pusher.gain = 1.0f;
    pusher.radius = 4.0f;
    pusher.factors[0] = pusher.factors[1] = 1.0f;
    // The four places part the two limits: 1.5 is inside both, 1.95 is within 2 but past the front
    // reach of 1.92, and 2.5 and 3.5 are outside both. The radius of 4 is compared with the
    // squared distance, hence the 2.
    for (const float x : {1.5f, 1.95f, 2.5f, 3.5f}) {
        P::Particle p = Fresh(P::PhaseLife, 5.0f);
        p.position = {x, 0, 0};
        const bool acted = P::ApplyPushers(p, c, {&pusher, 1}, 0.016667f);
        EXPECT_EQ(acted, x < 1.92f) << x << ": in front, within 2 and the front reach";
        if (acted) {
            EXPECT_EQ(p.pushAcceleration.x, 1.0f);
            // The phase gains the distance left to the front reach: 0.42 at x = 1.5.
            EXPECT_NEAR(p.phaseTime, 1.92f - x, 1e-5f);
        }
    }
    // Behind it, in the wake: the radius (4) still bounds the squared distance.
    pusher.wakeMinimum = 0.0f;
    pusher.wakeMaximum = 10.0f;
    pusher.factors[2] = 1.0f;
    c.cap2 = 100.0f;
    // The squared distance is 3.61 + 0.01 = 3.62 here, within 4, and 4.41 + 0.01 = 4.42 for the
    // particle below. The wake limits are the same for both, so the distance is what parts them.
    P::Particle behind = Fresh(P::PhaseLife, 5.0f);
    behind.position = {-1.9f, 0.1f, 0};
    EXPECT_TRUE(P::ApplyPushers(behind, c, {&pusher, 1}, 0.016667f));
    P::Particle far = Fresh(P::PhaseLife, 5.0f);
    far.position = {-2.1f, 0.1f, 0};
    EXPECT_FALSE(P::ApplyPushers(far, c, {&pusher, 1}, 0.016667f));
}

TEST(ParticleStep, APushersSummarySaysNoneMayActExactlyWhereNoRadialPusherReaches) {
    // Two radial pushers of reach sqrt(11 x 0.5) and sqrt(11 x 2) around (0, 0) and (3, 1), on a grid of
    // particle positions: the summary rules a particle out only where ApplyPushers leaves it untouched, and
    // with the summary ApplyPushers does what it does without one. A list with a line or directional pusher,
    // or longer than the summary holds, never rules a particle out.
    std::vector<P::PusherPoint> radial(2);
    radial[0].strength = 0.5f;
    radial[0].factors[1] = 0.1f;
    radial[1].position[0] = 3.0f;
    radial[1].position[1] = 1.0f;
    radial[1].strength = 2.0f;
    const P::PusherReach reach = P::SummarisePushers(radial);
    P::PusherContext with;
    // The context keeps a pointer, so the summary has to outlive the calls made with it.
    with.reach = &reach;
    const P::PusherContext without;
    int ruledOut = 0;
    // A quarter-unit grid over x from -3 to 6 and y from -3 to 3, 925 places, which takes in both
    // circles, their overlap and ground outside them.
    for (int i = -12; i <= 24; ++i)
        for (int j = -12; j <= 12; ++j) {
            P::Particle a = Fresh(P::PhaseLife, 5.0f);
            a.position = {0.25f * static_cast<float>(i), 0.25f * static_cast<float>(j), 0.0f};
            // Copied before ApplyPushers changes a, so both runs start from the same particle.
            P::Particle b = a;
            const bool acted = P::ApplyPushers(a, without, radial, 0.016667f);
            const bool may = P::AnyPusherMayAct(reach, b);
            ASSERT_EQ(may, acted) << i << " " << j << ": a radial pusher within reach always acts";
            ruledOut += may ? 0 : 1;
            EXPECT_EQ(P::ApplyPushers(b, with, radial, 0.016667f), acted);
            EXPECT_EQ(a.pushAcceleration.x, b.pushAcceleration.x);
            EXPECT_EQ(a.phaseTime, b.phaseTime);
        }
    // Without enough places out of reach, the comparisons above would hold even for a summary that
    // never ruled anything out.
    EXPECT_GT(ruledOut, 100);
    const float dx = 1.0f, dy = 2.0f; // d^2 = 5 <= 5.5: within the first pusher's reach
    P::Particle near = Fresh(P::PhaseLife, 5.0f);
    near.position = {dx, dy, 0.0f};
    EXPECT_TRUE(P::AnyPusherMayAct(reach, near));
    P::Particle far = Fresh(P::PhaseLife, 5.0f);
    // Squared distances are 100 and 170, against reaches of 5.5 and 22.
    far.position = {-10.0f, 0.0f, 0.0f};
    EXPECT_FALSE(P::AnyPusherMayAct(reach, far));
    std::vector<P::PusherPoint> withLine = radial;
    // The negative strength makes this a line pusher. One such entry is enough for the summary to
    // stop ruling out even the particle 10 units away.
    withLine.emplace_back().strength = -1.0f;
    EXPECT_TRUE(P::AnyPusherMayAct(P::SummarisePushers(withLine), far));
    // Copies of a pusher that does not reach the far particle, one more than fits. The summary
    // cannot vouch for the list, so it has to answer that one may act.
    std::vector<P::PusherPoint> many(P::PusherReach::Capacity + 1, radial[0]);
    EXPECT_TRUE(P::AnyPusherMayAct(P::SummarisePushers(many), far));
}

TEST(ParticleStep, TheReachMaskAnswersAsTheOneParticleTestAndMarksTheRestReachable) {
    // The same two radial pushers; 37 particles in a row (nine runs of four and one left over), some within
    // reach and some not: bit k is AnyPusherMayAct of record k, the bits past the 37 are set, and a list
    // with a line pusher sets them all.
    std::vector<P::PusherPoint> radial(2);
    radial[0].strength = 0.5f;
    radial[1].position[0] = 3.0f;
    radial[1].position[1] = 1.0f;
    radial[1].strength = 2.0f;
    const P::PusherReach reach = P::SummarisePushers(radial);
    std::vector<P::Particle> records(37, Fresh(P::PhaseLife, 5.0f));
    // The row runs from x = -6 to x = 12, past both circles on either side, and y cycles through 0
    // to 1.2.
    for (std::uint32_t k = 0; k < records.size(); ++k)
        records[k].position = {0.5f * static_cast<float>(k) - 6.0f, 0.3f * static_cast<float>(k % 5), 0.0f};
    P::PusherReachMask mask;
    P::FillPusherReachMask(mask, reach, records.data(), 37);
    int reached = 0;
    for (std::uint32_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(mask.May(k), P::AnyPusherMayAct(reach, records[k])) << k;
        reached += mask.May(k);
    }
    // The two bounds make sure the row mixes both answers, so a mask with equal bits throughout
    // would fail.
    EXPECT_GT(reached, 5);
    EXPECT_LT(reached, 30);
    // The first index past the records, both sides of a multiple of 64, and far larger ones. An
    // index the fill did not cover must read as reachable, so that no particle is skipped
    // untested.
    for (const std::uint32_t past : {37u, 63u, 64u, 1023u, 5000u})
        EXPECT_TRUE(mask.May(past)) << past;
    std::vector<P::PusherPoint> withLine = radial;
    withLine.emplace_back().strength = -1.0f;
    // The same mask is filled again, so bits cleared by the first fill have to be set anew.
    P::FillPusherReachMask(mask, P::SummarisePushers(withLine), records.data(), 37);
    for (std::uint32_t k = 0; k < records.size(); ++k)
        EXPECT_TRUE(mask.May(k)) << k;
}

TEST(ParticleStep, ColorOverLifeBlendsByPhase) {
    const std::uint32_t colors[4] = {0x10203040u, 0xFEFEFEFEu, 0x00000000u, 0x20202020u};
    P::ColorFlags flags;
    P::Particle p = Fresh(P::PhaseLife, 1.0f);
    // The blend position x is time left times rate, and the rate stays 1 from Fresh. Half of 0xFE
    // is 0x7F in every channel, with nothing added from the black colors[2].
    p.phaseTimeLeft = 0.5f; // x = 0.5
    EXPECT_EQ(P::ColorOverLife(p, colors, flags, nullptr, true), 0x7F7F7F7Fu)
        << "c1 halved plus nothing of c2";
    p.phase = P::PhaseFadeIn;
    EXPECT_EQ(P::ColorOverLife(p, colors, flags, nullptr, true),
              Engine::FX::BlendColor(colors[0], colors[1], 0.5f));
    // The fade-out scales alpha only unless all channels are asked for.
    flags.fadeOutScales = 1;
    p.phase = P::PhaseFadeOut;
    p.phaseTimeLeft = 0.25f; // x = 0.25
    const std::uint32_t blended = Engine::FX::BlendColor(colors[3], colors[2], 0.25f);
    const std::uint32_t scaled = Engine::FX::ScaleColor(blended, 0.25f);
    // Alpha is the top byte: it comes from the scaled colour, while the lower three bytes keep the
    // unscaled blend.
    EXPECT_EQ(P::ColorOverLife(p, colors, flags, nullptr, true),
              (scaled & 0xFF000000u) | (blended & 0xFFFFFFu));
    flags.allChannels = 1;
    EXPECT_EQ(P::ColorOverLife(p, colors, flags, nullptr, true), scaled);
    // Own colours replace the definition's when picked per particle.
    const std::uint32_t own[4] = {1, 2, 3, 4};
    // Clears the fade-out flags as well, so the pick of own colours is tested by itself.
    flags = {};
    flags.randomPick = 1;
    p.phase = P::PhaseLife;
    p.phaseTimeLeft = 1.0f;
    // Life blends entries 2 and 1 of the particle's own list, which are 3 and 2, at x = 1.
    EXPECT_EQ(P::ColorOverLife(p, colors, flags, own, true), Engine::FX::BlendColor(3, 2, 1.0f));
    // A phase that is none of the three gives opaque white, even with own colours present.
    p.phase = 7;
    EXPECT_EQ(P::ColorOverLife(p, colors, flags, own, true), 0xFFFFFFFFu);
}

TEST(ParticleStep, DecayAndQuadAxes) {
    // The first argument raised to the second: 0.5 squared is 0.25.
    EXPECT_FLOAT_EQ(P::DecayFactor(0.5f, 2.0f), 0.25f);
    EXPECT_EQ(P::DecayFactor(0.5f, 0.0f), 1.0f);
    // A plain power would give -1 here, and the NaN and infinite cases below would not be finite.
    // They fall back to 1, which leaves a scaled value as it was; a base of 0 still gives 0.
    EXPECT_EQ(P::DecayFactor(-1.0f, 1.0f), 1.0f);
    EXPECT_EQ(P::DecayFactor(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(P::DecayFactor(NAN, 1.0f), 1.0f);
    EXPECT_EQ(P::DecayFactor(3.0f, INFINITY), 1.0f);

    const Vec3 first[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Twice as long as the first frame's rows, so the length of a result tells which frame it came
    // from.
    const Vec3 second[3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    Vec3 out[2];
    // Selectors 1 and 3 count from one: they take rows 0 and 2 of the first frame.
    P::SelectQuadAxes(out, 1, 3, 0, first, second, false);
    EXPECT_EQ(out[0].x, 1.0f);
    EXPECT_EQ(out[1].z, 1.0f);
    P::SelectQuadAxes(out, 0, 0, 1u << 26, first, second, false);
    EXPECT_EQ(out[0].y, 1.0f) << "bit 26: rows 1 and 2";
    EXPECT_EQ(out[1].z, 1.0f);
    P::SelectQuadAxes(out, 2, 2, 0, first, second, false);
    EXPECT_EQ(out[0].x, 2.0f) << "the second frame's rows by default";
    EXPECT_EQ(out[1].y, 2.0f);
    // Selector 1 gives (1, 0, 0) for the second axis. Its cross product with (0, 0, 2) is (0, -2,
    // 0), and made unit that is the -1 expected in y.
    P::SelectQuadAxes(out, 0, 1, 0, first, second, true);
    EXPECT_EQ(out[1].x, 1.0f) << "the third game keeps the second selector";
    EXPECT_EQ(out[0].y, -1.0f) << "x cross the second frame's third row, made unit";
    P::SelectQuadAxes(out, 9, 8, 0, first, second, false);
    EXPECT_EQ(out[0].x, 0.0f) << "other selectors give zero";
}

} // namespace
