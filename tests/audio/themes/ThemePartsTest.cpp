// Theme parts and theme keys without the playback service: the inputs a part is built into (formats,
// padding, gains, pitch) and which theme key a music request gets.
#include "audio/requests/Scheduler.h"
#include "audio/themes/ThemePlayback.h"
#include "support/RequestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;
using Themes::InputFormat;

// One row of the table: the part to build, the formats and settings it is built with, and the
// expected outcome. The length of gains is also the expected number of inputs, so a row that
// succeeds needs one gain per input.
struct PartCase {
    const char* name;
    // A function rather than an item number, because each test run has its own builder and the
    // item exists only once it is added there.
    std::function<std::uint32_t(RequestBankBuilder&)> part;
    std::vector<InputFormat> formats;
    float volume;
    float pitch;
    // 0 is success. The rows below also expect 2 for a silence too long for its rate and 3 for
    // more channel parts than formats.
    std::int32_t status;
    std::vector<std::uint64_t> silenceFrames; // per input, for silence sources
    std::vector<float> gains;
    float nodePitch;
};

// GoogleTest finds this through the argument's namespace, so it has to stay next to PartCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const PartCase& c, std::ostream* out) {
    *out << c.name;
}

class ThemePartInputs : public ::testing::TestWithParam<PartCase> {};

TEST_P(ThemePartInputs, BuildsOneInputPerFormat) {
    const PartCase& c = GetParam();
    RequestBankBuilder builder(1);
    const std::uint32_t part = c.part(builder);
    // The part is wrapped in a theme of one entry, so that StepAt(0) leads straight to it.
    const std::uint32_t theme = builder.Theme({{part, 0, 0, 0}}, {});
    RequestKit kit(builder.Build());
    std::string error;
    std::optional<Themes::Definition> parsed = Themes::ParseDefinition(kit.Bank(), theme, error);
    ASSERT_TRUE(parsed) << error;
    auto definition = std::make_shared<const Themes::Definition>(std::move(*parsed));
    auto sequence = std::make_shared<Themes::ThemeSequence>();
    sequence->definition = definition;
    sequence->settings.volume = c.volume;
    sequence->settings.pitch = c.pitch;
    Themes::ThemePart built{sequence, definition->StepAt(0), nullptr, {}, 0.0, false};
    ASSERT_EQ(kit.Scheduler().BuildThemePartInputs(built, c.formats), c.status);
    // A row that expects a failure ends here; its remaining expected values are placeholders that
    // nothing compares.
    if (c.status != 0)
        return;
    ASSERT_EQ(built.inputs.size(), c.gains.size());
    for (std::size_t i = 0; i < built.inputs.size(); ++i) {
        SCOPED_TRACE(i);
        const Playback::PartSpec& input = built.inputs[i];
        EXPECT_NEAR(input.gain, c.gains[i], 1e-4);
        EXPECT_FALSE(input.looping);
        // With an empty format list there is still one input, and the row makes no claim about its
        // override.
        if (i < c.formats.size()) {
            EXPECT_TRUE(input.formatOverride);
            EXPECT_EQ(input.channelsOverride, c.formats[i].channels);
            EXPECT_EQ(input.rateOverride, c.formats[i].sampleRate);
        }
        // Only rows about silences fill silenceFrames; for samples the list is empty and this
        // block is skipped.
        if (i < c.silenceFrames.size()) {
            ASSERT_EQ(input.sources.size(), 1u);
            // Codec kind 4 marks a silence source in these tests, and 0 a sample.
            EXPECT_EQ(input.sources[0].codecKind, 4u);
            EXPECT_EQ(input.sources[0].silenceLength, c.silenceFrames[i]);
        }
    }
    // The node's pitch is checked apart from the request's: the row that asks for pitch 2 on a
    // silence still expects 1 here, and its frame count stays at 24000.
    EXPECT_EQ(built.node->lastParameters.pitch, c.nodePitch);
}

const auto Silence = [](RequestBankBuilder& b) { return b.Silence(0.5); };
const auto MonoTone = [](RequestBankBuilder& b) { return b.Tone(440.0, 0.1); };

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemePartInputs,
    ::testing::Values(
        PartCase{"SilenceInTwoFormats", Silence, {{2, 48000}, {1, 22050}}, 0.0f, 1.0f, 0, {24000, 11025}, {1.0f, 1.0f}, 1.0f},
        PartCase{"SilenceWithoutFormats", Silence, {}, 0.0f, 1.0f, 0, {24000}, {1.0f}, 1.0f},
        PartCase{"SilenceKeepsItsPitch", Silence, {{1, 48000}}, 0.0f, 2.0f, 0, {24000}, {1.0f}, 1.0f},
        PartCase{"SilenceTooLongForTheRate", [](RequestBankBuilder& b) { return b.Silence(30000.0); },
                 {{1, 96000}}, 0.0f, 1.0f, 2, {}, {}, 1.0f},
        PartCase{"MonoSamplePaddedWithAnEmptySilence", MonoTone, {{2, 48000}, {1, 44100}}, 0.0f, 1.0f, 0, {}, {1.0f, 1.0f},
                 1.0f},
        PartCase{"PlusSixDecibelsIsUnity", MonoTone, {{1, 48000}}, 6.0f, 1.0f, 0, {}, {1.0f}, 1.0f},
        PartCase{"MinusSixDecibelsIsHalf", MonoTone, {{1, 48000}}, -6.0206f, 1.0f, 0, {}, {0.5f}, 1.0f},
        PartCase{"MoreChannelPartsThanFormats",
                 [](RequestBankBuilder& b) { return b.Multichannel({{1, 48000}, {1, 48000}, {1, 48000}}, 480); },
                 {{1, 48000}}, 0.0f, 1.0f, 3, {}, {}, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above checks only gains and overrides for the padded row; this test looks at the
// sources behind its two inputs.
TEST(ThemePartInputs, PaddingIsAnEmptySilenceOfTheFormat) {
    RequestBankBuilder builder(1);
    const std::uint32_t part = builder.Tone(440.0, 0.1);
    const std::uint32_t theme = builder.Theme({{part, 0, 0, 0}}, {});
    RequestKit kit(builder.Build());
    std::string error;
    auto definition = std::make_shared<const Themes::Definition>(*Themes::ParseDefinition(kit.Bank(), theme, error));
    auto sequence = std::make_shared<Themes::ThemeSequence>();
    sequence->definition = definition;
    Themes::ThemePart built{sequence, definition->StepAt(0), nullptr, {}, 0.0, false};
    ASSERT_EQ(kit.Scheduler().BuildThemePartInputs(built, {{2, 48000}, {1, 44100}}), 0);
    ASSERT_EQ(built.inputs.size(), 2u);
    EXPECT_EQ(built.inputs[0].sources[0].codecKind, 0u); // the sample, fed as stereo 48 kHz
    EXPECT_EQ(built.inputs[1].sources[0].codecKind, 4u);
    // Zero frames: the padding fills the second input without adding any time to the part. Its
    // channels and rate come from the requested format, not from the sample.
    EXPECT_EQ(built.inputs[1].sources[0].silenceLength, 0u);
    EXPECT_EQ(built.inputs[1].sources[0].channels, 1u);
    EXPECT_EQ(built.inputs[1].sources[0].sampleRate, 44100u);
}

// A request that is already present when the key is asked for. Its key is set by hand, so a row
// can describe combinations that need no real playback.
struct Other {
    Identity identity;
    std::uint64_t key;
    bool music;
    bool stopRequested;
};

struct KeyCase {
    const char* name;
    bool music;
    std::vector<Other> others;
    // The key expected for the request under test, which has the identity {7, 1} in all rows.
    std::uint64_t key;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class ThemeKeys : public ::testing::TestWithParam<KeyCase> {};

// A request that isn't music gets 0, even beside a music request of its own identity. Otherwise
// both numbers of the identity must match to share a key; failing that, the result is the largest
// key in use plus one, so keys 3 and 5 give 6 and an empty list gives 1. A key is also refused
// when a stopping request holds it, even one of another identity: {7, 1} with key 3 then yields 4.
TEST_P(ThemeKeys, SharesWithTheSameMusicIdentityElseTakesTheNextKey) {
    const KeyCase& c = GetParam();
    RequestBankBuilder builder(1);
    const std::uint32_t silence = builder.Silence(0.5);
    const std::uint32_t musicEvent = builder.Event(silence, true);
    const std::uint32_t plainEvent = builder.Event(silence, false);
    RequestKit kit(builder.Build());
    for (std::size_t i = 0; i < c.others.size(); ++i) {
        Request& other = kit.Add(i + 1, c.others[i].music ? musicEvent : plainEvent, c.others[i].identity);
        other.themeKey = c.others[i].key;
        other.stopRequested = c.others[i].stopRequested;
    }
    Request& request = kit.Add(100, c.music ? musicEvent : plainEvent, {7, 1});
    EXPECT_EQ(kit.Scheduler().ThemeKeyFor(request), c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeKeys,
    ::testing::Values(KeyCase{"NotMusic", false, {{{7, 1}, 4, true, false}}, 0},
                      KeyCase{"NextAfterTheLargest", true, {{{1, 0}, 3, true, false}, {{2, 0}, 5, true, false}}, 6},
                      KeyCase{"SameIdentityShares", true, {{{1, 0}, 5, true, false}, {{7, 1}, 3, true, false}}, 3},
                      KeyCase{"OtherIndexDoesNotShare", true, {{{7, 2}, 3, true, false}}, 4},
                      KeyCase{"KeyOfAStoppingRequestIsNotShared", true,
                              {{{7, 1}, 3, true, false}, {{9, 0}, 3, true, true}}, 4},
                      KeyCase{"FirstMusicRequest", true, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The fade must hold its owner weakly, or the reset below would not end it. Once the owner is
// gone, QueryLinked reports 0 at once, and the next AdvanceLinked also writes 0 into the stored
// level.
TEST(ThemeLayers, LinkedLevelFallsBackToZeroWhenItsOwnerEnds) {
    auto owner = std::make_shared<Themes::ThemePlayback>();
    owner->inputKey = 77; // no service: releasing it does nothing
    LevelFade fade;
    fade.Link(owner, -30.0f, {});
    EXPECT_EQ(fade.QueryLinked().current, -30.0f);
    fade.AdvanceLinked(0.1);
    EXPECT_EQ(fade.current, -30.0f);
    owner.reset();
    EXPECT_EQ(fade.QueryLinked().current, 0.0f);
    fade.AdvanceLinked(0.1);
    EXPECT_EQ(fade.current, 0.0f);
    EXPECT_TRUE(fade.owner.expired());
}

} // namespace
