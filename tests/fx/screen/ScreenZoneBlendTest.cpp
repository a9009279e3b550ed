/*
 * Checks how zone settings are blended into the global screen-effect state, with the rounding
 * worked out part by part. BlendBetweenZones mixes two zones, while BlendTowardZone starts from
 * the values the state holds at that moment. A part takes effect through its present flag, and
 * what a missing part means differs between the two functions. Effects that are claimed must come
 * out unchanged. Because the state is global, a ScreenEffectsScope for the wanted game has to
 * exist before a test prepares, blends or reads it.
 */
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "fx/screen/ZoneBlends.h"
#include "support/ScreenEffectsScope.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

using namespace Karnwick::Testing;
namespace Effects = Engine::FX::ScreenEffects;

// A zone with every part.
Effects::ZoneSettings FullZone() {
    // Some values trigger a rule: burn 50 lies below the floor of 128, and highlight byte 64
    // becomes intensity 64 / 128 = 0.5. The four diffusion bytes are switch, flag, first step and
    // second step. Setting values is not enough, as a part without its present flag counts as
    // missing.
    Effects::ZoneSettings z;
    const std::uint8_t burn[3] = {50, 200, 130};
    std::copy(std::begin(burn), std::end(burn), z.burn);
    z.burnPresent = 1;
    const std::uint8_t highlight[4] = {10, 20, 30, 64};
    std::copy(std::begin(highlight), std::end(highlight), z.highlight);
    z.highlightPresent = 1;
    const std::uint8_t diffusion[4] = {0, 1, 9, 40};
    std::copy(std::begin(diffusion), std::end(diffusion), z.diffusion);
    z.diffusionPresent = 1;
    z.smartBlur = 3;
    z.smartBlurPresent = 1;
    const float monochrome[6] = {0.6f, 16, 200, 1.5f, 120, 80};
    std::copy(std::begin(monochrome), std::end(monochrome), z.monochrome);
    z.monochromePresent = 1;
    z.brightness = 0.3f;
    z.brightnessPresent = 1;
    const float fog[3] = {0.5f, 40.0f, 3.0f};
    std::copy(std::begin(fog), std::end(fog), z.fog);
    z.fogPresent = 1;
    return z;
}

TEST(ScreenZoneBlend, ByteHelpersRoundWrapAndRefuseNonFiniteValues) {
    // ToByte cuts toward zero and then wraps modulo 256: 300 gives 300 - 256 = 44, -1 gives 255
    // and -0.5 gives 0. Infinity, NaN and 1e30 must give 0 by a check of their own, since casting
    // them straight to an integer is undefined in C++.
    struct Case {
        float v;
        std::uint8_t expected;
    } cases[] = {{12.9f, 12},
                 {256.0f, 0},
                 {300.0f, 44},
                 {-1.0f, 255},
                 {-0.5f, 0},
                 {std::numeric_limits<float>::infinity(), 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {1e30f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Effects::ToByte(c.v), c.expected) << c.v;
    // Blending rounds halves up: 127.5 becomes 128 and 100.5 becomes 101.
    EXPECT_EQ(Effects::BlendRgb({255, 0, 100}, {0, 255, 101}, 0.5f), (Effects::Rgb{128, 128, 101}));
    const Effects::DiffusionBytes blended =
        Effects::BlendDiffusionBytes({1, 1, 6, 128}, {0, 0, 20, 40}, 0.75f);
    // The weight belongs to the second argument: 6 * 0.25 + 20 * 0.75 = 16.5 gives 17, and 128 *
    // 0.25 + 40 * 0.75 = 62. The first two bytes are rounded like numbers, so going from 1 to 0
    // they are 0 at 0.75 but still 1 at 0.5.
    EXPECT_EQ(blended, (Effects::DiffusionBytes{0, 0, 17, 62}));
    EXPECT_EQ(Effects::BlendDiffusionBytes({1, 1, 6, 128}, {0, 0, 20, 40}, 0.5f)[0], 1);
}

TEST(ScreenZoneBlend, OneZoneTwiceAtOneGivesExactlyThatZone) {
    for (const int game : {1, 2}) {
        ScreenEffectsScope scope(game);
        const Effects::ZoneSettings zone = FullZone();
        // With the same zone on both sides there is nothing to mix, so the differences from its
        // values below come from conversion: the burn floor, the highlight byte divided by 128 and
        // the brightness factor 1.16 of game 2.
        Effects::BlendBetweenZones(zone, zone, 1.0f);
        const Effects::State& s = Effects::CurrentState();
        for (const std::uint32_t effect : {22u, 25u, 26u, 27u})
            EXPECT_EQ(s.switches[effect], 1) << game << " " << effect;
        EXPECT_EQ(s.burn[0], 128.0f); // raised to at least 128
        EXPECT_EQ(s.burn[1], 200.0f);
        EXPECT_EQ(s.burn[2], 130.0f);
        EXPECT_EQ(s.highlight.colour[2], 30.0f);
        EXPECT_EQ(s.highlight.intensity, 0.5f);
        EXPECT_EQ(s.highlight.halfIntensity[0], 0.25f);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.monochrome.parameters[i], zone.monochrome[i]) << i;
        EXPECT_EQ(s.diffusion.switchOn, 0);
        EXPECT_EQ(s.diffusion.flag, 1);
        EXPECT_EQ(s.diffusion.firstStep, 9);
        EXPECT_EQ(s.diffusion.secondStep, 40);
        EXPECT_FLOAT_EQ(Effects::GetParameter(8, 0), game == 1 ? 0.3f : 0.3f * 1.16f);
        if (game == 2)
            EXPECT_EQ(s.zoneFog[1], 40.0f);
    }
}

TEST(ScreenZoneBlend, BetweenTwoZonesAPartOneZoneLacksIsLentOrCounted) {
    ScreenEffectsScope scope(2);
    const Effects::State& s = Effects::CurrentState();
    const Effects::ZoneSettings full = FullZone();
    // A default zone has no part present. Against it the full zone's highlight and monochrome keep
    // their colour and levels and fade in strength alone, so no foreign colour shows up on the
    // way.
    const Effects::ZoneSettings bare;
    Effects::BlendBetweenZones(bare, full, 0.5f); // half way from the full zone to a bare one
    EXPECT_EQ(s.switches[25], 1);
    EXPECT_EQ(s.burn[0], 153.0f);            // (50 + 255) / 2, white for the bare zone
    EXPECT_EQ(s.highlight.colour[0], 10.0f); // colour lent, intensity 0: 32
    EXPECT_EQ(s.highlight.intensity, 32.0f / 128.0f);
    EXPECT_EQ(s.monochrome.parameters[0], 0.3f); // blend amount 0 for the bare zone
    EXPECT_EQ(s.monochrome.parameters[4], 120.0f);
    // The bare zone counts as brightness 0.5: (0.3 + 0.5) / 2 = 0.4 before the factor of this
    // game. Fog works the same way below, 40 against 20 giving 30.
    EXPECT_FLOAT_EQ(s.brightnessRaw, 0.4f * 1.16f);
    EXPECT_EQ(s.switches[22], 1); // trunc(1.5 + 0.5)
    EXPECT_EQ(s.diffusion.secondStep, 20);
    EXPECT_FLOAT_EQ(s.zoneFog[1], 30.0f);
    Effects::BlendBetweenZones(bare, bare, 0.5f);
    for (const std::uint32_t effect : {22u, 25u, 26u, 27u})
        EXPECT_EQ(s.switches[effect], 0) << effect;
    EXPECT_EQ(s.diffusion.secondStep, 20) << "no zone with diffusion: left alone";
}

TEST(ScreenZoneBlend, TowardAZoneMovesEachPartItHasFromWhereItIs) {
    using State = Effects::State;
    // The zone function fills in the part under test, before changes the fresh state, and check
    // reads the result of a blend with weight x. An empty before keeps the state as the scope sets
    // it up.
    struct Case {
        const char* name;
        float x;
        std::function<void(Effects::ZoneSettings&)> zone;
        std::function<void(State&)> before;
        std::function<void(const State&)> check;
    } cases[] = {
        {"burn from white",
         0.5f,
         [](Effects::ZoneSettings& z) { z.burnPresent = 1; },
         {},
         [](const State& s) {
             EXPECT_EQ(s.burn[0], 128.0f);
             EXPECT_EQ(s.switches[25], 1);
         }},
        {"burn stays white",
         0.0f,
         [](Effects::ZoneSettings& z) { z.burnPresent = 1; },
         {},
         [](const State& s) { EXPECT_EQ(s.switches[25], 0); }},
        {"highlight from its own colour at intensity 0",
         0.5f,
         [](Effects::ZoneSettings& z) {
             // Switch 26 is off at the start, so the old colour is not mixed in: the zone's 90 is
             // taken whole and the intensity climbs from 0, 200 * 0.5 = 100.
             z.highlight[0] = 90;
             z.highlight[3] = 200;
             z.highlightPresent = 1;
         },
         {},
         [](const State& s) {
             EXPECT_EQ(s.highlight.colour[0], 90.0f);
             EXPECT_EQ(s.highlight.intensity, 100.0f / 128.0f);
             EXPECT_EQ(s.switches[26], 1);
         }},
        {"highlight from the current one", 0.5f,
         [](Effects::ZoneSettings& z) {
             z.highlight[3] = 0;
             z.highlightPresent = 1;
         },
         [](State& s) {
             s.switches[26] = 1;
             s.highlight.intensity = 2.0f; // 254 as a byte
         },
         [](const State& s) {
             EXPECT_EQ(s.highlight.colour[1], 64.0f); // (127 + 0) / 2
             EXPECT_EQ(s.highlight.intensity, 127.0f / 128.0f);
         }},
        {"black highlight is off",
         1.0f,
         [](Effects::ZoneSettings& z) {
             // An intensity of 100 alone does not turn the effect on; the colour is still black,
             // so the switch must stay 0.
             z.highlight[3] = 100;
             z.highlightPresent = 1;
         },
         {},
         [](const State& s) { EXPECT_EQ(s.switches[26], 0); }},
        {"monochrome from its own values with blend 0",
         0.25f,
         [](Effects::ZoneSettings& z) {
             const float m[6] = {0.8f, 10, 250, 2, 60, 40};
             std::copy(std::begin(m), std::end(m), z.monochrome);
             z.monochromePresent = 1;
         },
         {},
         [](const State& s) {
             // The blend amount starts from 0, so 0.8 * 0.25 = 0.2, while parameter 5 is the
             // zone's own 40 in spite of the small weight.
             EXPECT_FLOAT_EQ(s.monochrome.parameters[0], 0.2f);
             EXPECT_EQ(s.monochrome.parameters[5], 40.0f);
             EXPECT_EQ(s.switches[27], 1);
             EXPECT_EQ(s.monochrome.changeCounter, 6u); // rebuilt after each of 1..5
         }},
        {"monochrome from the current, levels as whole numbers", 0.5f,
         [](Effects::ZoneSettings& z) { z.monochromePresent = 1; },
         [](State& s) {
             s.switches[27] = 1;
             // 33.9 is cut to 33 before it is blended with 0, giving 16.5 and not 16.95. Parameter
             // 3 keeps its fraction, so 1.5 gives 0.75.
             s.monochrome.parameters[1] = 33.9f;
             s.monochrome.parameters[3] = 1.5f;
         },
         [](const State& s) {
             EXPECT_EQ(s.monochrome.parameters[1], 16.5f);
             EXPECT_EQ(s.monochrome.parameters[3], 0.75f);
             EXPECT_EQ(s.switches[27], 1); // saturation 10
         }},
        {"brightness from the current value",
         0.5f,
         [](Effects::ZoneSettings& z) {
             // The starting brightness is 0.5, so half way is (0.5 + 0.1) / 2 = 0.3.
             z.brightness = 0.1f;
             z.brightnessPresent = 1;
         },
         {},
         [](const State& s) { EXPECT_FLOAT_EQ(s.brightnessRaw, 0.3f); }},
        {"smart blur rounds",
         0.4f,
         [](Effects::ZoneSettings& z) {
             // 0.4 * 1 + 0.5 = 0.9 is cut to 0, so the switch stays off until the weight reaches
             // one half.
             z.smartBlur = 1;
             z.smartBlurPresent = 1;
         },
         {},
         [](const State& s) { EXPECT_EQ(s.switches[22], 0); }},
        {"diffusion from the current bytes",
         0.75f,
         [](Effects::ZoneSettings& z) {
             const std::uint8_t d[4] = {0, 0, 20, 40};
             std::copy(std::begin(d), std::end(d), z.diffusion);
             z.diffusionPresent = 1;
         },
         {},
         [](const State& s) {
             EXPECT_EQ(s.diffusion.switchOn, 0);
             EXPECT_EQ(s.diffusion.firstStep, 17);
             EXPECT_EQ(s.diffusion.secondStep, 62);
         }},
        {"diffusion switched off starts from the zone", 0.5f,
         [](Effects::ZoneSettings& z) {
             const std::uint8_t d[4] = {1, 0, 20, 40};
             std::copy(std::begin(d), std::end(d), z.diffusion);
             z.diffusionPresent = 1;
         },
         [](State& s) { s.switches[21] = 0; },
         [](const State& s) {
             // With switch 21 off the current bytes are ignored: the first step is the zone's 20
             // at once, and the second climbs from 0, 40 * 0.5 = 20.
             EXPECT_EQ(s.diffusion.firstStep, 20);
             EXPECT_EQ(s.diffusion.secondStep, 20);
         }},
        {"a part the zone lacks is left alone", 1.0f, [](Effects::ZoneSettings&) {},
         [](State& s) { s.switches[22] = 1; },
         [](const State& s) {
             EXPECT_EQ(s.switches[22], 1);
             EXPECT_EQ(s.brightnessRaw, 0.5f);
         }},
    };
    for (const Case& c : cases) {
        // A new scope for each row keeps one case's changes out of the next. It must be made ahead
        // of c.before, which edits the state the scope prepares. Calling an empty std::function
        // throws, hence the check on c.before.
        ScreenEffectsScope scope(1);
        Effects::ZoneSettings zone;
        c.zone(zone);
        if (c.before)
            c.before(Effects::CurrentState());
        Effects::BlendTowardZone(zone, c.x);
        SCOPED_TRACE(c.name);
        c.check(Effects::CurrentState());
    }
}

TEST(ScreenZoneBlend, ClaimedEffectsAndTheFogClaimAreLeftAlone) {
    // The unclaimed pass is the control. Comparing with claimed demands that each value does
    // change when its effect is free, so the claimed pass cannot succeed merely because the blends
    // do nothing.
    for (const bool claimed : {false, true}) {
        ScreenEffectsScope scope(2);
        const Effects::State& s = Effects::CurrentState();
        // The blends leave this switch at 1, so it has to start at 0 for the unclaimed pass to see
        // a change.
        Effects::CurrentState().switches[22] = 0;
        if (claimed)
            for (const std::uint32_t effect : {8u, 21u, 22u, 25u, 26u, 27u, 33u})
                Effects::Claim(effect);
        // A copy, while s refers to the live state; the checks compare the two after all three
        // blends have run.
        const Effects::State before = s;
        const Effects::ZoneSettings zone = FullZone();
        Effects::BlendBetweenZones(zone, Effects::ZoneSettings{}, 0.5f);
        Effects::BlendTowardZone(zone, 0.5f);
        Effects::BlendDiffusionTowardZone(zone.diffusion, 0.5f);
        EXPECT_EQ(s.zoneFog[1] == before.zoneFog[1], claimed);
        EXPECT_EQ(s.brightnessRaw == before.brightnessRaw, claimed);
        EXPECT_EQ(s.diffusion.secondStep == before.diffusion.secondStep, claimed);
        EXPECT_EQ(s.monochrome.changeCounter == before.monochrome.changeCounter, claimed);
        EXPECT_EQ(s.switches[25] == before.switches[25], claimed);
        EXPECT_EQ(s.switches[22] == before.switches[22], claimed);
        EXPECT_EQ(s.highlight.intensity == before.highlight.intensity, claimed);
    }
}

TEST(ScreenZoneBlend, TheFirstGamesLateEffectsAreOutOfRange) {
    // In game 0 the effects 25, 26 and 27 behind burn, highlight and monochrome are out of range,
    // so a zone with one of these parts throws. Brightness, effect 8, and smart blur, effect 22,
    // are in range and must go through.
    struct Case {
        const char* name;
        std::function<void(Effects::ZoneSettings&)> part;
        bool throws;
    } cases[] = {
        {"burn", [](Effects::ZoneSettings& z) { z.burnPresent = 1; }, true},
        {"highlight", [](Effects::ZoneSettings& z) { z.highlightPresent = 1; }, true},
        {"monochrome", [](Effects::ZoneSettings& z) { z.monochromePresent = 1; }, true},
        {"brightness and smart blur",
         [](Effects::ZoneSettings& z) {
             z.brightnessPresent = 1;
             z.smartBlurPresent = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        ScreenEffectsScope scope(0);
        Effects::ZoneSettings zone;
        c.part(zone);
        // An empty message stands for no exception. The wording is compared exactly, so changing
        // the message breaks this test. Both blends are tried because each has to reach the effect
        // by itself.
        for (const auto& blend :
             {std::function<void()>([&] { Effects::BlendTowardZone(zone, 0.5f); }),
              std::function<void()>([&] { Effects::BlendBetweenZones(zone, zone, 1.0f); })})
            EXPECT_EQ(ThrownMessage(blend), c.throws ? "invalid bitset<N> position" : "") << c.name;
    }
}

} // namespace
