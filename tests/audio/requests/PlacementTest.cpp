/*
 * Checks how a placement, its distance settings and the listener become the parameters handed to
 * the audio output. ResolveDistanceSettings builds distance settings from a node's raw fields, the
 * previous settings and the project defaults. BuildSourceParameters turns those and a Placement
 * into a gain, a distance loss and converted axes, and BuildVoiceParameters adds the volume,
 * occlusion and panning of a voice. BuildVoicePlacement has to give in one pass what those two
 * give separately. The IsValid checks and BuildListenerParameters refuse unusable values.
 */
#include "audio/requests/VoiceParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();

// Positional and attenuated, since a placement without attenuation comes out silent. The gain of
// 0.8 differs from 1, so a test notices when the placement's own gain is lost or applied twice.
Placement Positional(Vector position) {
    Placement placement;
    placement.positional = true;
    placement.distanceAttenuation = true;
    placement.position = position;
    placement.gain = 0.8f;
    return placement;
}

// An omitted maximum or fade clears its flag, and the flag decides whether the value counts. The
// result serves both as input and as the expected value of ResolveDistanceSettings.
DistanceSettings Distances(float minimum, std::optional<float> maximum = std::nullopt,
                           std::optional<std::pair<float, float>> fade = std::nullopt) {
    DistanceSettings settings;
    settings.minimum = minimum;
    settings.hasMaximum = maximum.has_value();
    settings.maximum = maximum.value_or(0.0f);
    settings.hasFade = fade.has_value();
    if (fade) {
        settings.fadeStart = fade->first;
        settings.fadeEnd = fade->second;
    }
    return settings;
}

// The fields are, in order, minimum, maximum, fade start and fade end, as 16.16 fixed-point
// numbers. The value -1 means none and -2 means inherit.
Vusk::Event NodeWithDistances(std::array<std::int32_t, 4> fields) {
    Vusk::Event node;
    node.distance = fields;
    return node;
}

} // namespace

TEST(AudioSourcePlacement, DistanceCases) {
    struct Case {
        const char* name;
        Placement placement;
        DistanceSettings distances;
        float gain;
        float loss;
    };
    // The gain holds only the placement gain and the fade, because the output applies the inverse
    // distance itself, while the loss includes both. At distance 15 in a fade from 10 to 20 the
    // fade factor is 0.75, not the 0.5 of a straight line, and the loss is 20 x log10(0.75 / 15),
    // about -26 dB. The maximum of 10 pulls a distance of 100 back to the fade start, so the full
    // 0.8 remains and the loss is 20 x log10(1 / 10).
    const Case cases[] = {
        {"at the source", Positional({0, 0, 0}), Distances(2), 0.8f, 0.0f},
        {"the output applies the inverse distance itself", Positional({0, 8, 0}), Distances(2), 0.8f,
         static_cast<float>(20.0 * std::log10(0.25))},
        {"in the fade range", Positional({15, 0, 0}), Distances(1, std::nullopt, {{10, 20}}), 0.8f * 0.75f,
         static_cast<float>(20.0 * std::log10(0.05))},
        {"at the fade end", Positional({0, 0, 20}), Distances(1, std::nullopt, {{10, 20}}), 0.0f, -96.0f},
        {"beyond the fade end", Positional({0, 0, 50}), Distances(1, std::nullopt, {{10, 20}}), 0.0f, -96.0f},
        {"the maximum caps the distance", Positional({0, 100, 0}), Distances(1, 10.0f, {{10, 20}}), 0.8f,
         -20.0f},
        {"minimum 0 is silent", Positional({1, 0, 0}), Distances(0), 0.0f, -96.0f},
    };
    for (const Case& c : cases) {
        const SourcePlacement out = BuildSourceParameters(c.placement, c.distances, {0, 0, 0}, {0, 0, 0});
        EXPECT_NEAR(out.parameters.gain, c.gain, 1e-5) << c.name;
        EXPECT_NEAR(out.distanceLoss, c.loss, 1e-3) << c.name;
        // A source that is silent because of its distance keeps the world mode; distance alone
        // does not change how it is placed.
        EXPECT_EQ(out.parameters.spatialMode, Output::SpatialMode::World) << c.name;
    }
    // The distance of 1 lies inside the minimum of 2, where an attenuated source plays at full
    // gain, so the silence can only come from the flag.
    Placement quiet = Positional({1, 0, 0});
    quiet.distanceAttenuation = false;
    const SourcePlacement off = BuildSourceParameters(quiet, Distances(2), {0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(off.parameters.gain, 0.0f) << "attenuation off is silent";
    EXPECT_EQ(off.distanceLoss, -96.0f);
}

TEST(AudioSourcePlacement, AxesVelocityAndTheOutputDistanceModel) {
    Placement placement = Positional({1, 2, 3});
    placement.velocity = {4, 5, 6};
    const SourcePlacement borrowed =
        BuildSourceParameters(placement, Distances(2, 50.0f), {0, 0, 0}, {7, 8, 9});
    // The output has its second axis up and looks along the negative third one, so (x, y, z) is
    // sent as (x, z, -y). Positions and velocities are converted alike.
    const Output::SourceParameters& p = borrowed.parameters;
    EXPECT_EQ(p.position, (Output::Vector3{1, 3, -2}));
    EXPECT_EQ(p.velocity, (Output::Vector3{7, 9, -8})) << "without its own velocity: the listener's";
    EXPECT_EQ(p.collapseStereo, 1);
    EXPECT_EQ(p.distanceAttenuation, 1);
    EXPECT_EQ(p.referenceDistance, 2.0f);
    EXPECT_EQ(p.maximumDistance, 50.0f);
    EXPECT_EQ(p.rolloffFactor, 1.0f);
    // From here the placement's own velocity of (4, 5, 6) replaces the listener's, converted in
    // the same way to (4, 6, -5).
    placement.ownVelocity = true;
    EXPECT_EQ(BuildSourceParameters(placement, Distances(2), {0, 0, 0}, {7, 8, 9}).parameters.velocity,
              (Output::Vector3{4, 6, -5}));
    // Without a maximum the output gets the largest float, so its distance model never stops
    // attenuating at a cap.
    EXPECT_EQ(BuildSourceParameters(placement, Distances(2), {0, 0, 0}, {}).parameters.maximumDistance,
              std::numeric_limits<float>::max());
    EXPECT_EQ(BuildSourceParameters(placement, Distances(20, 5.0f), {0, 0, 0}, {}).parameters.maximumDistance,
              20.0f)
        << "never below the minimum";
}

TEST(AudioVoiceParameters, PanningSilenceAndOcclusion) {
    VoiceSettings settings;
    // The cast assigns only the Placement part of the settings and leaves the distances, volume
    // and occlusion to be set on their own below.
    static_cast<Placement&>(settings) = Positional({0, 1, 0});
    settings.sendFilter = {0.5f, 1.0f, 1.0f};
    settings.distances = Distances(2);
    settings.volume = -6.0f;
    settings.occlusion.sendLevel = -14.0f;
    settings.occlusion.directGain = 0.5f;
    settings.occlusion.directGainHF = 0.25f;
    settings.occlusion.sendGain = 0.4f;
    settings.occlusion.sendGainHF = 0.2f;

    const Output::SourceParameters occluded = BuildVoiceParameters(settings, false);
    // The two levels add up in decibels before the conversion: -6 - 14 = -20 dB is a factor of
    // 0.1, which makes the gain 0.08.
    EXPECT_NEAR(occluded.gain, 0.8 * std::pow(10.0, -20.0 / 20.0), 1e-6) << "volume plus send level";
    EXPECT_EQ(occluded.directFilter.gain, 0.5f);
    EXPECT_EQ(occluded.directFilter.gainHF, 0.25f);
    // The occlusion's send gain multiplies the filter already set by the placement: 0.5 x 0.4 =
    // 0.2. The same holds for the high frequencies, where 1.0 x 0.2 = 0.2.
    EXPECT_EQ(occluded.sendFilter.gain, 0.5f * 0.4f);
    EXPECT_EQ(occluded.sendFilter.gainHF, 0.2f);

    settings.panning = true;
    settings.pan = -0.5f;
    // A panned voice has no place in the world, so neither occlusion nor reverb reaches it. Its
    // gain is 0.8 at -6 dB, about 0.401, without the send level of -14 dB.
    const Output::SourceParameters panned = BuildVoiceParameters(settings, false);
    EXPECT_EQ(panned.spatialMode, Output::SpatialMode::ListenerPanned);
    EXPECT_EQ(panned.sendFilter.gain, 0.0f) << "no reverb send";
    EXPECT_TRUE(panned.panningEnabled);
    EXPECT_EQ(panned.pan, -0.5f);
    EXPECT_NEAR(panned.gain, 0.8 * std::pow(10.0, -6.0 / 20.0), 1e-6) << "the volume alone, no occlusion";
    EXPECT_EQ(panned.directFilter.gain, 1.0f);

    settings.panning = false;
    // The pitch of 2 shows that a silent voice is reset to a neutral pitch. Panning is off as
    // well, so the listener-panned mode checked below comes from the silence alone.
    settings.pitch = 2.0f;
    const Output::SourceParameters silent = BuildVoiceParameters(settings, true);
    EXPECT_EQ(silent.gain, 0.0f);
    EXPECT_EQ(silent.pitch, 1.0f);
    EXPECT_EQ(silent.spatialMode, Output::SpatialMode::ListenerPanned);
}

// The one-pass placement gives what the two separate builds give, whatever the voice keeps of its position.
TEST(AudioVoiceParameters, OnePassPlacementMatchesTheSeparateBuilds) {
    struct Case {
        const char* name;
        bool positional;
        bool attenuation;
        bool panning;
        bool silent;
        float x; // along the forward axis, the listener at the origin
    };
    // The distances are 2 to 100 with a fade from 10 to 60. At 9 a voice is attenuated but not yet
    // faded. At 70 it is past the fade end and still below the maximum, so the cap cannot pull it
    // back into the fade.
    const Case cases[] = {
        {"positional, attenuated", true, true, false, false, 9.0f},
        {"positional, beyond the fade", true, true, false, false, 70.0f},
        {"positional, silent", true, true, false, true, 9.0f},
        {"positional, panned", true, true, true, false, 9.0f},
        {"positional, no attenuation", true, false, false, false, 9.0f},
        {"not positional", false, false, false, false, 9.0f},
        {"not positional, silent", false, true, false, true, 9.0f},
    };
    for (const Case& c : cases) {
        VoiceSettings settings;
        static_cast<Placement&>(settings) = Positional({0, c.x, 0});
        // These two assignments replace the flags that Positional has just turned on, so they must
        // come after it.
        settings.positional = c.positional;
        settings.distanceAttenuation = c.attenuation;
        settings.panning = c.panning;
        settings.distances = Distances(2, 100.0f, std::pair{10.0f, 60.0f});
        settings.volume = -3.0f;
        settings.occlusion.sendLevel = -6.0f;
        const SourcePlacement placed = BuildVoicePlacement(settings, c.silent);
        const Output::SourceParameters expected = BuildVoiceParameters(settings, c.silent);
        EXPECT_EQ(placed.parameters.gain, expected.gain) << c.name;
        EXPECT_EQ(placed.parameters.spatialMode, expected.spatialMode) << c.name;
        EXPECT_EQ(placed.parameters.directFilter.gain, expected.directFilter.gain) << c.name;
        // The loss is compared with the plain source build, which knows nothing of panning or
        // silence. It therefore has to stay the same when the voice itself is panned or silent.
        EXPECT_EQ(placed.distanceLoss,
                  BuildSourceParameters(settings, settings.distances, settings.listener.position,
                                        settings.listener.velocity)
                      .distanceLoss)
            << c.name;
    }
}

TEST(AudioListener, AxesAndValidity) {
    // A side of zero length gives no direction for up, so (1, 0, 0) takes its place. The default
    // forward axis (0, 1, 0) is sent as (0, 0, -1).
    ListenerInput zeroSide;
    zeroSide.position = {1, 2, 3};
    zeroSide.side = {0, 0, 0};
    const auto made = BuildListenerParameters(zeroSide);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->up, (Output::Vector3{0, 1, 0})) << "(1, 0, 0) x (0, 1, 0) = (0, 0, 1), sent as (0, 1, 0)";
    EXPECT_EQ(made->forward, (Output::Vector3{0, 0, -1}));
    EXPECT_EQ(made->position, (Output::Vector3{1, 3, -2}));
    EXPECT_EQ(made->gain, 1.0f);

    // A side along forward has a cross product of zero, so it cannot give an up axis either. The
    // length of 5 also shows that the result is brought to unit length.
    ListenerInput parallel;
    parallel.forward = {0, 5, 0};
    parallel.side = {0, 2, 0}; // along forward: up comes from (1, 0, 0) x forward
    const auto rebuilt = BuildListenerParameters(parallel);
    ASSERT_TRUE(rebuilt);
    EXPECT_FLOAT_EQ(rebuilt->up[1], 1.0f);

    // Forward now lies along (1, 0, 0) itself, so that replacement would fail too and another axis
    // has to stand in for it.
    ListenerInput tilted;
    tilted.forward = {3, 0, 0};
    tilted.side = {3, 0, 0}; // |forward x| >= 0.9: (0, 0, 1) x forward
    const auto fallback = BuildListenerParameters(tilted);
    ASSERT_TRUE(fallback);
    EXPECT_FLOAT_EQ(fallback->up[2], -1.0f) << "(0, 0, 1) x (1, 0, 0) = (0, 1, 0), sent as (0, 0, -1)";

    // Each round spoils one component of one vector and leaves the rest at the defaults, so every
    // vector has to be checked for itself.
    for (int field = 0; field < 4; ++field) {
        ListenerInput bad;
        Vector* vectors[] = {&bad.position, &bad.velocity, &bad.forward, &bad.side};
        (*vectors[field])[1] = Inf;
        EXPECT_FALSE(BuildListenerParameters(bad)) << field;
    }
}

TEST(AudioDistanceSettings, ResolveCases) {
    Vusk::Project project;
    project.formatIndex = 1;
    // The default fade start of -1 means none, so inheriting all four fields gives no fade
    // although a fade end of 50 is present.
    project.distanceDefaults = {1.0f, 100.0f, -1.0f, 50.0f};
    const DistanceSettings previous = Distances(10, 40.0f, {{5, 30}});
    struct Case {
        const char* name;
        std::array<std::int32_t, 4> fields;
        std::optional<DistanceSettings> previous;
        std::optional<DistanceSettings> expected;
    };
    // 0x20000 is 2.0, 0x50000 is 5.0 and 0xA0000 is 10.0. A field of -2 takes the previous value,
    // or the project default when there are no previous settings. The fade from 5 to 30 starts
    // below the minimum of 10 and is dropped in version 1. The raw value -0x8000 is -0.5, which is
    // neither mark and so makes the result empty.
    const Case cases[] = {
        {"all inherit without previous: the defaults", {-2, -2, -2, -2}, std::nullopt, Distances(1, 100.0f)},
        {"all inherit with previous: kept, the fade inside the minimum dropped",
         {-2, -2, -2, -2},
         previous,
         Distances(10, 40.0f)},
        {"16.16 values", {0x20000, -1, 0x50000, 0xA0000}, previous, Distances(2, std::nullopt, {{5, 10}})},
        {"a field inherits its default", {0x20000, -2, -1, -1}, std::nullopt, Distances(2, 100.0f)},
        {"minimum -1 means 0", {-1, -1, -1, -1}, std::nullopt, Distances(0)},
        {"fade start equal to its end: no fade", {0x10000, -1, 0x50000, 0x50000}, std::nullopt, Distances(1)},
        {"a negative value", {-0x8000, -1, -1, -1}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDistanceSettings(project, NodeWithDistances(c.fields), c.previous), c.expected)
            << c.name;

    project.formatIndex = 0;
    EXPECT_EQ(ResolveDistanceSettings(project, NodeWithDistances({-2, -2, -2, -2}), previous), previous)
        << "version 0 keeps the fade";
    // The infinite default matters only because the first field inherits it; the other three are
    // set to none.
    project.distanceDefaults[0] = Inf;
    EXPECT_FALSE(ResolveDistanceSettings(project, NodeWithDistances({-2, -1, -1, -1}), std::nullopt));
}

TEST(AudioDistanceSettings, ValidityChecks) {
    // A fade that starts exactly at the minimum is still valid.
    EXPECT_TRUE(Distances(1, 5.0f, {{1, 2}}).IsValid());
    EXPECT_FALSE(Distances(-1).IsValid());
    EXPECT_FALSE(Distances(1, Inf).IsValid());
    EXPECT_FALSE(Distances(1, std::nullopt, {{-1, 2}}).IsValid());

    struct Case {
        const char* name;
        void (*change)(Placement&);
        bool valid;
    };
    // Each case changes one thing on a default placement, which is valid itself. The distance
    // override and the pan are checked only while their flags are on, so the same bad values pass
    // when unused.
    const Case cases[] = {
        {"defaults", [](Placement&) {}, true},
        {"position not finite", [](Placement& p) { p.position[2] = Inf; }, false},
        {"negative gain", [](Placement& p) { p.gain = -0.1f; }, false},
        {"zero pitch", [](Placement& p) { p.pitch = 0.0f; }, false},
        {"filter gain above 1", [](Placement& p) { p.sendFilter.gainLF = 1.5f; }, false},
        {"bad override",
         [](Placement& p) {
             p.hasDistanceOverride = true;
             p.distanceOverride.minimum = -3;
         },
         false},
        {"bad override unused", [](Placement& p) { p.distanceOverride.minimum = -3; }, true},
        {"pan beyond 1",
         [](Placement& p) {
             p.panning = true;
             p.pan = 1.5f;
         },
         false},
        {"pan beyond 1 while not panning", [](Placement& p) { p.pan = 1.5f; }, true},
    };
    for (const Case& c : cases) {
        Placement placement;
        c.change(placement);
        EXPECT_EQ(placement.IsValid(), c.valid) << c.name;
    }
}
