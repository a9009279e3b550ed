/*
 * Checks how screen effects are switched, set, read back and reset through one shared state record
 * addressed by effect number. SetSwitch, SetParameter and GetParameter apply rules that depend on
 * the effect and on the game, so most tests are tables of cases that make one call and then
 * inspect CurrentState. The scope has to come first, because it selects the game and keeps one
 * case's writes away from the next. The remaining tests cover the defaults, the monochrome lookup
 * table with its colour conversion, and the camera record that supplies the motion reference.
 */
#include "fx/screen/Monochrome.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "support/ScreenEffectsScope.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

namespace {

using namespace Karnwick::Testing;
namespace Effects = Engine::FX::ScreenEffects;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The accepted numbers are not a plain upper limit: the third game takes 34 but refuses 33. The
// first game stops after 24 and the second after 30.
TEST(ScreenEffectSwitches, EffectNumbersBeyondTheGamesCountAreOutOfRange) {
    struct Case {
        int game;
        std::uint32_t effect;
        bool inRange;
    } cases[] = {
        {0, 24, true}, {0, 25, false}, {0, 29, false}, {1, 29, true}, {2, 29, true},
        {1, 30, true}, {1, 31, false}, {2, 33, false}, {2, 34, true}, {1, 34, false},
    };
    for (const Case& c : cases) {
        ScreenEffectsScope scope(c.game);
        // The lambdas have different types, so each is wrapped in std::function to let them share
        // one initializer list.
        const auto calls = {std::function<void()>([&] { Effects::SetSwitch(c.effect, 1); }),
                            std::function<void()>([&] { Effects::SetParameter(c.effect, 0, 1.0f); }),
                            std::function<void()>([&] { Effects::GetParameter(c.effect, 0); })};
        for (const auto& call : calls) {
            if (c.inRange) {
                EXPECT_NO_THROW(call()) << c.game << " " << c.effect;
            } else {
                EXPECT_THROW(call(), std::out_of_range) << c.game << " " << c.effect;
                // ThrownMessage makes the call a second time, so a refused call must fail the same
                // way again.
                EXPECT_EQ(ThrownMessage(call), "invalid bitset<N> position") << c.game << " " << c.effect;
            }
        }
        // Accepted effects numbered at or beyond SwitchBytes have no byte in the array, so reading
        // one here would run past its end.
        if (c.inRange && c.effect < Effects::SwitchBytes)
            EXPECT_EQ(Effects::CurrentState().switches[c.effect], 1) << c.game << " " << c.effect;
    }
}

TEST(ScreenEffectSwitches, SwitchesFollowTheirEffectsRules) {
    struct Case {
        int game;
        std::uint32_t effect;
        std::uint8_t on;
        // Runs after the scope is set up and before the switch call. It clears the restart bytes
        // so that a 1 found afterwards comes from SetSwitch.
        std::function<void(Effects::State&)> before;
        std::function<void(const Effects::State&)> check;
    } cases[] = {
        // Colour diffusion only changes with the defaults.
        {1, 21, 0, {}, [](const Effects::State& s) { EXPECT_EQ(s.switches[21], 1); }},
        // Motion blur: a restart when it comes on, not when it stays on.
        {1, 1, 1, [](Effects::State& s) { s.blurRestart = 0; },
         [](const Effects::State& s) { EXPECT_EQ(s.blurRestart, 1); }},
        {1, 1, 1, [](Effects::State& s) { s.blurRestart = 0, s.switches[1] = 1; },
         [](const Effects::State& s) { EXPECT_EQ(s.blurRestart, 0); }},
        // Motion smooth: the reference follows the camera; a restart outside the first game only.
        {1, 4, 1, [](Effects::State& s) { s.smoothRestart = 0, s.camera.valid = 1; },
         [](const Effects::State& s) {
             EXPECT_EQ(s.smoothRestart, 1);
             // The defaults have their 1 in y, so a 1 in z shows that the reference was taken over
             // from the camera record.
             EXPECT_EQ(s.motionReference.z, 1.0f);
         }},
        {0, 4, 1, [](Effects::State& s) { s.smoothRestart = 0; },
         [](const Effects::State& s) {
             // In the first game the restart byte keeps the 0 written before the call, although
             // the motion reference is still replaced.
             EXPECT_EQ(s.smoothRestart, 0);
             EXPECT_EQ(s.motionReference.y, 0.0f); // no camera record: zero
         }},
        // The third game's speed-kill blur and pulsing highlight have their own bytes.
        {2,
         5,
         1,
         {},
         [](const Effects::State& s) {
             // Effect 5 is stored in a different place depending on the game: here in
             // speedKillSwitch, in the second game in switches[5].
             EXPECT_EQ(s.speedKillSwitch, 1);
             EXPECT_EQ(s.switches[5], 0);
         }},
        {1, 5, 1, {}, [](const Effects::State& s) { EXPECT_EQ(s.switches[5], 1); }},
        {2, 34, 1, {}, [](const Effects::State& s) { EXPECT_EQ(s.pulsingHighlight.active, 1); }},
    };
    for (const Case& c : cases) {
        ScreenEffectsScope scope(c.game);
        // An empty std::function tests false; calling it would throw std::bad_function_call.
        if (c.before)
            c.before(Effects::CurrentState());
        Effects::SetSwitch(c.effect, c.on);
        c.check(Effects::CurrentState());
    }
    ScreenEffectsScope scope(1);
    // Shutdown leaves switch 21 at 0, so this checks the other direction of the first case:
    // SetSwitch cannot turn diffusion on either.
    Effects::ShutdownDefaults();
    Effects::SetSwitch(21, 1);
    EXPECT_EQ(Effects::CurrentState().switches[21], 0);
}

TEST(ScreenEffectParameters, PairsStoreWhatTheirEffectsRulesSay) {
    using State = Effects::State;
    // Several rows probe limits. Brightness 1.5 is held at 0.999, burn 50 is raised to 128 while
    // 200 is kept, and a smooth amount of 1.5 leaves 0. Values stored as bytes are cut and wrap,
    // so 0.5 x 255 gives 127 and a first step of 300 gives 300 - 256 = 44. Flags compare against a
    // threshold: 0.49 is off and 0.6 is on.
    struct Case {
        int game;
        std::uint32_t effect;
        std::uint32_t index;
        float value;
        std::function<void(const State&)> check;
    } cases[] = {
        {1, 8, 0, 0.8f,
         [](const State& s) {
             // The raw value is kept next to the scale derived from it. Only the first three scale
             // entries are filled.
             EXPECT_EQ(s.brightnessRaw, 0.8f);
             for (int i = 0; i < 3; ++i)
                 EXPECT_FLOAT_EQ(s.brightnessScale[i], 0.65f);
             EXPECT_EQ(s.brightnessScale[3], 0.0f);
         }},
        {0, 8, 0, 0.8f,
         [](const State& s) {
             // The first game ignores this pair, so the raw value stays at its default of 0.5.
             EXPECT_EQ(s.brightnessRaw, 0.5f);
             EXPECT_EQ(s.brightnessScale[0], 0.0f);
         }},
        {2, 8, 0, 0.4f, [](const State& s) { EXPECT_FLOAT_EQ(s.brightnessScale[0], 0.4f * 1.16f); }},
        {2, 8, 0, 1.5f, [](const State& s) { EXPECT_FLOAT_EQ(s.brightnessRaw, 0.999f); }},
        {1, 25, 1, 50.0f, [](const State& s) { EXPECT_EQ(s.burn[1], 128.0f); }},
        {1, 25, 2, 200.0f, [](const State& s) { EXPECT_EQ(s.burn[2], 200.0f); }},
        {1, 26, 3, 5.0f,
         [](const State& s) {
             // An intensity of 5 is limited to 2, and the derived fields are computed from the
             // limited value: half of it is 1, and 127 x 2 x 0.25 / 255 is about 0.249.
             EXPECT_EQ(s.highlight.intensity, 2.0f);
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(s.highlight.halfIntensity[i], 1.0f);
                 EXPECT_FLOAT_EQ(s.highlight.scaledColour[i], 127.0f * 2.0f * 0.25f / 255.0f);
             }
         }},
        {1, 1, 0, 2.0f,
         [](const State& s) {
             // The float keeps the value as given; only the byte made from it wraps.
             EXPECT_EQ(s.blurLevel, 2.0f);
             EXPECT_EQ(s.blurLevelByte, 254); // 510 wraps
         }},
        {1, 1, 0, NaN, [](const State& s) { EXPECT_EQ(s.blurLevelByte, 0); }},
        {1, 4, 0, 0.5f, [](const State& s) { EXPECT_EQ(s.smoothAmountByte, 127); }},
        {1, 4, 0, 1.5f, [](const State& s) { EXPECT_EQ(s.smoothAmount, 0.0f); }},
        {0, 4, 0, 0.5f, [](const State& s) { EXPECT_EQ(s.smoothAmount, 0.0f); }},
        {1, 17, 10, 0.6f, [](const State& s) { EXPECT_EQ(s.pinch.wireframe, 1); }},
        {1, 17, 9, 200.0f, [](const State& s) { EXPECT_EQ(s.pinch.alpha, 200.0f); }},
        {1, 21, 4, 300.0f, [](const State& s) { EXPECT_EQ(s.diffusion.firstStep, 44); }},
        {1, 21, 0, 0.49f, [](const State& s) { EXPECT_EQ(s.diffusion.switchOn, 0); }},
        {1, 27, 0, 0.7f, [](const State& s) { EXPECT_EQ(s.monochrome.changeCounter, 1u); }},
        {1, 27, 3, 2.0f, [](const State& s) { EXPECT_EQ(s.monochrome.changeCounter, 2u); }},
        {1, 27, 9, 2.0f, [](const State& s) { EXPECT_EQ(s.monochrome.changeCounter, 2u); }},
        {1, 29, 2, 51.0f, [](const State& s) { EXPECT_FLOAT_EQ(s.overlay[2], 0.2f); }},
        {1, 29, 4, 51.0f,
         [](const State& s) { EXPECT_EQ(s.overlay[0] + s.overlay[1] + s.overlay[2], 0.0f); }},
        {2, 29, 4, 51.0f, [](const State& s) { EXPECT_FLOAT_EQ(s.overlay[1], 0.2f); }},
        {2, 5, 7, 0.3f, [](const State& s) { EXPECT_EQ(s.speedKillStrength, 0.3f); }},
        {1, 5, 7, 0.3f, [](const State& s) { EXPECT_EQ(s.speedKillStrength, 0.0f); }},
        {2, 34, 1, 5.0f,
         [](const State& s) {
             EXPECT_EQ(s.pulsingHighlight.slot, 5);
             // Choosing a slot also makes the highlight active, without a call to SetSwitch.
             EXPECT_EQ(s.pulsingHighlight.active, 1);
         }},
    };
    // The monochrome rows count table rebuilds, starting from the 1 left by the defaults. Index 0
    // does not cause a rebuild, while indices 3 and 9 do. Overlay index 4 is ignored in the second
    // game but writes channel 1 in the third, where 51 / 255 = 0.2.
    for (const Case& c : cases) {
        // The checks are lambdas that do not know their row, so the trace adds the row's numbers
        // to any failure inside them.
        SCOPED_TRACE(testing::Message()
                     << "game " << c.game << ", (" << c.effect << ", " << c.index << ", " << c.value << ")");
        ScreenEffectsScope scope(c.game);
        Effects::SetParameter(c.effect, c.index, c.value);
        c.check(Effects::CurrentState());
    }
}

TEST(ScreenEffectParameters, ValuesReadBackThroughTheirIndices) {
    struct Case {
        int game;
        std::uint32_t effect;
        // Set and get indices are separate because a value may be read through a different index
        // than it was written. An expected 0 means the pair cannot be read: brightness in the
        // first game reads 0 although the record holds 0.5.
        std::uint32_t setIndex;
        float value;
        std::uint32_t getIndex;
        float expected;
    } cases[] = {
        {1, 21, 8, 3.8f, 7, 3.8f},               // the diffusion strength: set through 8, read through 7
        {1, 21, 8, 3.8f, 8, 0.0f},               //
        {1, 17, 8, 0.9f, 8, 1.0f},               // bytes read as 0 or 1
        {1, 8, 0, 0.8f, 0, 0.8f},                // the raw brightness
        {0, 8, 0, 0.8f, 0, 0.0f},                //
        {1, 29, 1, 51.0f, 1, 51.0f},             // the overlay channel x 255
        {2, 29, 4, 51.0f, 1, 51.0f},             //
        {2, 5, 3, 0.25f, 0, 0.25f},              // any index of the speed-kill blur
        {2, 34, 0, 16909060.0f, 0, 16909060.0f}, // colour bytes 0x01020304
        {2, 34, 1, 12.0f, 1, 12.0f},             // the image's slot
        {1, 22, 0, 1.0f, 0, 0.0f},               // a pair without a meaning
    };
    for (const Case& c : cases) {
        ScreenEffectsScope scope(c.game);
        Effects::SetParameter(c.effect, c.setIndex, c.value);
        EXPECT_FLOAT_EQ(Effects::GetParameter(c.effect, c.getIndex), c.expected)
            << c.game << " (" << c.effect << ", " << c.getIndex << ")";
    }
}

TEST(ScreenEffectDefaults, InitAndShutdownWriteTheWholeRecord) {
    ScreenEffectsScope scope(1);
    // The reference stays usable throughout, because InitDefaults and ShutdownDefaults rewrite
    // this record in place.
    Effects::State& s = Effects::CurrentState();
    // Three fields are changed first, so the checks below show that InitDefaults really resets
    // them.
    s.switches[3] = 1;
    s.letterboxFraction = 0.2f;
    s.camera.valid = 1;
    Effects::InitDefaults();
    // Brightness, colour diffusion and smart blur start switched on; all other switch bytes start
    // at 0.
    for (std::uint32_t i = 0; i < Effects::SwitchBytes; ++i)
        EXPECT_EQ(s.switches[i], i == 8 || i == 21 || i == 22 ? 1 : 0) << i;
    EXPECT_EQ(Effects::ActiveFlag(), 1);
    EXPECT_EQ(s.letterboxFraction, 0.0f);
    EXPECT_EQ(s.camera.valid, 0);
    EXPECT_EQ(s.blurRestart, 1);
    EXPECT_EQ(s.smoothRestart, 1);
    EXPECT_EQ(s.motionReference.y, 1.0f);
    // Brightness is switched on by default, but at 0.5 it has nothing to draw.
    EXPECT_EQ(s.brightnessRaw, 0.5f);
    EXPECT_EQ(s.diffusion.secondStep, 128);
    EXPECT_EQ(s.diffusion.strength, 0.03125f);
    EXPECT_EQ(s.pinch.gridSize, 20.0f);
    EXPECT_EQ(s.highlight.intensity, 1.5f);
    EXPECT_EQ(s.highlight.halfIntensity[0], 0.0f); // derived values start at 0
    EXPECT_EQ(s.monochrome.parameters[2], 192.0f);
    // InitDefaults builds the monochrome table once, which accounts for the count of 1.
    EXPECT_EQ(s.monochrome.changeCounter, 1u);
    EXPECT_NE(s.monochrome.table[255], 0u);
    EXPECT_EQ(s.pulsingHighlight.slot, -2);
    EXPECT_EQ(s.pulsingHighlight.colour[3], 0xFF);
    EXPECT_EQ(s.zoneFog[1], 20.0f);

    Effects::ShutdownDefaults();
    EXPECT_EQ(Effects::ActiveFlag(), 0);
    for (std::uint32_t i = 0; i < Effects::SwitchBytes; ++i)
        EXPECT_EQ(s.switches[i], 0) << i;
    // Shutdown clears the table and sets its counter back to 0 instead of counting another change.
    EXPECT_EQ(s.monochrome.changeCounter, 0u);
    EXPECT_EQ(s.monochrome.table[255], 0u);
    // Shutdown does not simply zero the record: the diffusion strength keeps its default value.
    EXPECT_EQ(s.diffusion.strength, 0.03125f);
}

// A level is placed between low and high, raised to 1 / gamma and scaled to 255. For 112 this is
// (112 - 32) / 160 = 0.5, and 127.5 is cut to 127. For 72 with gamma 2 it is the square root of
// 0.25, again 0.5. A low of 300 becomes 44, so level 45 lies above it and above the high level of
// 40; without the wrap it would be below the low level and black.
TEST(ScreenEffectMonochrome, TableMapsLevelsThroughLowHighAndGamma) {
    ScreenEffectsScope scope(1);
    Effects::State& s = Effects::CurrentState();
    struct Case {
        float low, high, gamma, hue, saturation;
        int level;
        std::uint32_t expected;
    } cases[] = {
        {32, 192, 1, 0, 0, 31, 0x000000},   // below the low level: black
        {32, 192, 1, 0, 0, 193, 0xFFFFFF},  // above the high level: white without saturation
        {32, 192, 1, 0, 0, 112, 0x7F7F7F},  // half way, gamma 1: grey 127
        {32, 192, 2, 0, 0, 72, 0x7F7F7F},   // a quarter of the way, gamma 2: sqrt gives a half
        {100, 100, 1, 0, 0, 100, 0x000000}, // low = high: that level is black (0 / 0)
        {300, 40, 1, 0, 0, 45, 0xFFFFFF},   // levels as bytes: 300 is 44
    };
    for (const Case& c : cases) {
        const float parameters[6] = {0.2f, c.low, c.high, c.gamma, c.hue, c.saturation};
        // Writing the array directly skips the rebuild that SetParameter can trigger, so the call
        // below is the only one and the counter rises by exactly 1.
        std::copy(std::begin(parameters), std::end(parameters), s.monochrome.parameters);
        const std::uint64_t counter = s.monochrome.changeCounter;
        Effects::RebuildMonochromeTable();
        EXPECT_EQ(s.monochrome.table[c.level], c.expected) << c.low << " " << c.high << " " << c.level;
        EXPECT_EQ(s.monochrome.changeCounter, counter + 1);
    }
}

TEST(ScreenEffectMonochrome, HslToRgbInFixedPoint) {
    // At full saturation the weak channels come out as 1, not 0, because lightness 128 is just
    // above the middle: 2 x 128 - 255 = 1. For 64 at saturation 50 the strong channels are 64 x
    // 1.5 = 96 and the weak one is 128 - 96 = 32, which gives 0x606020. A negative saturation
    // gives black and not a grey.
    struct Case {
        std::uint8_t lightness;
        float hue, saturation;
        std::uint32_t expected;
    } cases[] = {
        {0, 0, 100, 0x000000},      {200, 0, 0, 0xC8C8C8},     {255, 77, 0, 0xFFFFFF},
        {128, 0, 100, 0xFF0101},    {128, 120, 100, 0x01FF01}, {128, 240, 100, 0x0101FF},
        {128, -120, 100, 0x0101FF}, {128, 600, 100, 0x0101FF}, // hues wrap both ways
        {64, 60, 50, 0x606020},     {64, 0, -100, 0x000000},   // no colour without saturation left
    };
    for (const Case& c : cases)
        EXPECT_EQ(Effects::HslToRgb(c.lightness, c.hue, c.saturation), c.expected)
            << int(c.lightness) << " " << c.hue << " " << c.saturation << ": " << std::hex
            << Effects::HslToRgb(c.lightness, c.hue, c.saturation);
}

TEST(ScreenEffectCamera, RecordHoldsTheViewsNegatedRowsMadeOrthonormal) {
    ScreenEffectsScope scope(1);
    // A reference into the live state, so it shows the result of each StoreCameraRecord call
    // below.
    const Effects::CameraRecord& camera = Effects::CurrentState().camera;
    // Close to the resting view: exactly the identity rows.
    Engine::Math::Transform::Value view = Engine::Math::Transform::Value::Identity();
    // The 0.00005 is a small deviation that must disappear: the record has to hold exact identity
    // rows, not a normalised copy of this axis.
    view.SetAxis(0, {-1.0f, 0.00005f, 0.0f});
    // View axes 1 and 2 trade places in the record: its row 1 matches the negated axis 2 and its
    // row 2 the negated axis 1.
    view.SetAxis(1, {0.0f, 0.0f, -1.0f});
    view.SetAxis(2, {0.0f, -1.0f, 0.0f});
    view.SetTranslation({4, 5, 6});
    Effects::StoreCameraRecord(view);
    EXPECT_EQ(camera.valid, 1);
    EXPECT_EQ(camera.flags, (Engine::Math::Transform::Flags{1, 1, 0}));
    // The fourth column is checked too and must be 0; the scale flag in the record is clear.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(camera.transform.m[r][c], r == c ? 1.0f : 0.0f) << r << " " << c;
    // The translation is copied as it is; only the axes are negated.
    EXPECT_EQ(camera.transform.m[3][2], 6.0f);
    // Another view: the first row normalised, the others rebuilt from it.
    view.SetAxis(0, {0.0f, -2.0f, 0.0f});
    view.SetAxis(1, {-1.0f, 0.0f, 0.0f});
    view.SetAxis(2, {0.0f, 0.0f, 5.0f});
    Effects::StoreCameraRecord(view);
    // Row 1 shows the rebuilding. Negating view axis 2 would give (0, 0, -5), but the record holds
    // (0, 0, 1), the cross product of row 2 and row 0. The lengths 2 and 5 are gone as well.
    const Engine::Math::Vec3 rows[3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(camera.transform.m[r][0], rows[r].x) << r;
        EXPECT_FLOAT_EQ(camera.transform.m[r][1], rows[r].y) << r;
        EXPECT_FLOAT_EQ(camera.transform.m[r][2], rows[r].z) << r;
    }
    Effects::SetParameter(4, 1, 123.0f); // resets the motion reference, whatever the value
    // The new reference equals row 2 of the record just stored, (1, 0, 0).
    EXPECT_EQ(Effects::CurrentState().motionReference.x, 1.0f);
}

} // namespace
