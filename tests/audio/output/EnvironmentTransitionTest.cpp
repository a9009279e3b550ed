// The reverb environments of the audio project: checking a table entry, blending two, converting to the
// bus's description, and the transition that feeds the bus.
#include "audio/output/EnvironmentTransition.h"
#include "audio/output/Output.h"
#include "support/OutputLoopback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace Engine::Audio::Output;
using Engine::Audio::Vusk::EnvironmentPreset;

// Fields not set here keep the values of the off environment, and the tests lean on some of them,
// such as its decay limit flag being on.
EnvironmentPreset Hall(std::uint32_t id) {
    EnvironmentPreset hall = OffEnvironment();
    hall.id = id;
    hall.room = -1000;
    hall.roomHF = -500;
    hall.reverb = -200;
    hall.decayTime = 4.0f;
    hall.environmentSize = 20.0f;
    hall.environmentDiffusion = 1.0f;
    return hall;
}

TEST(EnvironmentPresets, AreClampedToWhatTheBusTakes) {
    EnvironmentPreset preset = Hall(3);
    preset.room = 500;
    preset.reflections = 2000;
    preset.decayTime = 25.0f;
    preset.reflectionsPan = {2.0f, 0.0f, 0.0f};
    preset.reverbPan = {1.0f, 1.0f, 0.0f};
    // The check corrects the preset in place. A pan longer than 1 is scaled to length 1: {2, 0, 0}
    // becomes {1, 0, 0}, and {1, 1, 0} gets about 0.707 on both axes.
    ASSERT_TRUE(CheckEnvironment(preset));
    EXPECT_EQ(preset.room, 0);
    EXPECT_EQ(preset.reflections, 1000);
    EXPECT_FLOAT_EQ(preset.decayTime, 20.0f);
    EXPECT_EQ(preset.reflectionsPan, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(preset.reverbPan[0], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(preset.reverbPan[1], std::sqrt(0.5), 1e-6);
    // NaN has no nearest allowed value, so the whole preset is refused.
    preset.echoDepth = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CheckEnvironment(preset));
}

TEST(EnvironmentPresets, BlendLinearlyGeometricallyOrWithAnOffsetByProperty) {
    EnvironmentPreset a = Hall(1);
    EnvironmentPreset b = Hall(2);
    a.decayTime = 1.0f;
    b.decayTime = 4.0f;
    a.room = -1001;
    b.room = 0;
    a.reflectionsDelay = 0.0f;
    b.reflectionsDelay = 0.0999f;
    a.echoDepth = 0.2f;
    b.echoDepth = 0.6f;
    b.flags[Engine::Audio::Vusk::DecayHFLimitFlag] = false;
    b.flags[2] = true;
    const EnvironmentPreset half = BlendEnvironments(a, b, 0.5);
    // Decay time blends by ratio: halfway between 1 and 4 is their geometric mean 2, where a
    // linear blend would give 2.5.
    EXPECT_FLOAT_EQ(half.decayTime, 2.0f);
    EXPECT_EQ(half.room, -500); // -500.5 toward zero
    // A plain geometric mean with a zero delay would stay zero, so 0.0001 is added to both ends
    // and taken off again: the root of 0.0001 * 0.1 is 0.00316, which leaves 0.00306.
    EXPECT_NEAR(half.reflectionsDelay, std::sqrt(0.0001 * 0.1) - 0.0001, 1e-7);
    EXPECT_FLOAT_EQ(half.echoDepth, 0.4f);
    EXPECT_EQ(half.id, 2u);
    EXPECT_FALSE(half.flags[Engine::Audio::Vusk::DecayHFLimitFlag]);
    EXPECT_TRUE(half.flags[2]);
    EXPECT_EQ(BlendEnvironments(a, b, 0.0).decayTime, 1.0f);
    // A weight past 1 stops at the second environment; carried on, the ratio would give 8 seconds.
    EXPECT_EQ(BlendEnvironments(a, b, 1.5).decayTime, 4.0f);
}

TEST(EnvironmentPresets, ConvertToTheBusDescription) {
    EnvironmentPreset preset = Hall(1);
    preset.room = -2000;
    preset.reflections = 1000;
    preset.airAbsorptionHF = -100.0f;
    preset.environmentSize = 2.0f;
    const EnvironmentParameters bus = ToEnvironmentParameters(preset);
    // Levels are in hundredths of a decibel, so -2000 is -20 dB, a gain of 0.1.
    EXPECT_FLOAT_EQ(bus.gain, 0.1f);
    // Plain conversion would give 3.162 here and 0.891 below; the expected values are the limits
    // 3.16 and 0.892 of OpenAL's reverb effect.
    EXPECT_FLOAT_EQ(bus.reflectionsGain, 3.16f);
    EXPECT_FLOAT_EQ(bus.airAbsorptionGainHF, 0.892f);
    EXPECT_FLOAT_EQ(bus.density, 0.5f);
    EXPECT_FLOAT_EQ(bus.decayTime, 4.0f);
    EXPECT_EQ(bus.decayHFLimit, 1);
    EXPECT_TRUE(bus.enabled);
}

TEST(EnvironmentTransitionThreaded, BlendsToTheSelectedEnvironmentOverASecond) {
    const std::vector<EnvironmentPreset> table = {Hall(7), Hall(8)};
    EnvironmentTransition transition;
    // 1 means that the id is not in the table and 2 that its entry fails the check; both leave the
    // old target in place.
    EXPECT_EQ(transition.SelectEnvironment(table, 9), 1);
    EnvironmentPreset broken = Hall(10);
    broken.hfReference = std::numeric_limits<float>::infinity();
    const std::vector<EnvironmentPreset> brokenTable = {broken};
    EXPECT_EQ(transition.SelectEnvironment(brokenTable, 10), 2);
    EXPECT_EQ(transition.Target().id, 0u);

    Karnwick::Testing::OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    ASSERT_EQ(transition.SelectEnvironment(table, 7), 0);
    EXPECT_TRUE(transition.Transitioning());
    EXPECT_TRUE(transition.Advance(0.5)); // the blend starts at the next advance
    EXPECT_EQ(transition.Current().id, 0u);
    EXPECT_FALSE(transition.Active());
    // This half second counts, so the blend stands at its middle: the root of 0.1 * 4.0 is about
    // 0.632.
    ASSERT_TRUE(transition.Advance(0.5));
    EXPECT_TRUE(transition.Active());
    EXPECT_TRUE(transition.Transitioning());
    EXPECT_NEAR(transition.Current().decayTime, std::sqrt(0.1 * 4.0), 1e-3);
    // 0.5 and 0.6 add up to 1.1 seconds, past the one second of the blend, so the target is
    // reached exactly.
    ASSERT_TRUE(transition.Advance(0.6));
    EXPECT_FALSE(transition.Transitioning());
    EXPECT_EQ(transition.Current().decayTime, 4.0f);
    EXPECT_EQ(transition.Current().id, 7u);
    // The same id again changes nothing.
    EXPECT_EQ(transition.SelectEnvironment(table, 7), 0);
    EXPECT_FALSE(transition.Transitioning());
    EXPECT_FALSE(transition.Advance(-1.0));
    EXPECT_FALSE(transition.Advance(std::numeric_limits<double>::quiet_NaN()));
    transition.Shutdown();
}

TEST(EnvironmentTransitionThreaded, WithReverbOffSelectsAtOnceAndSendsNothing) {
    const std::vector<EnvironmentPreset> table = {Hall(7)};
    EnvironmentTransition transition;
    // No output runs: any send would fail.
    ASSERT_FALSE(IsRunning());
    EXPECT_FALSE(transition.SetEnabled(false));
    EXPECT_TRUE(transition.Failed());
    {
        // The output lives just for this block: the switch gets through, and afterwards there is
        // nothing left to send to.
        Karnwick::Testing::OutputLoopback output;
        ASSERT_TRUE(output.Started()) << output.Error();
        ASSERT_TRUE(transition.SetEnabled(false));
    }
    EXPECT_FALSE(transition.Failed());
    EXPECT_EQ(transition.SelectEnvironment(table, 7), 0);
    EXPECT_EQ(transition.Current().id, 7u);
    EXPECT_FALSE(transition.Transitioning());
    EXPECT_TRUE(transition.Advance(0.5));
    EXPECT_FALSE(transition.Failed());
    // Switching it on sends the target at once; without an output that fails and is tried again.
    EXPECT_FALSE(transition.SetEnabled(true));
    EXPECT_TRUE(transition.Failed());
    // A switch that could not be sent leaves the reverb off.
    EXPECT_FALSE(transition.Enabled());
}

} // namespace
