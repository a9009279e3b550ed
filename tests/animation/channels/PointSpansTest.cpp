// Point keys' spans: what is worked out of each key's record, when a span stands and when a changed key or
// channel takes its record again, and that binding a state works them out for the set as bound.
#include "animation/channels/PointSpans.h"
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/PlainBoneChannel.h"
#include "animation/channels/RotationPacking.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

using Point = std::array<float, 3>;
// Each coordinate of A and B, and of the points worked out from them below, is a short sum of
// powers of two, so a float holds it exactly and the tests can compare for equality.
constexpr Point A{0.5f, -1.0f, 2.0f};
constexpr Point B{-4.0f, 0.25f, 8.0f};

class PointSpans : public Karnwick::Testing::AnimationSteppingTest {
protected:
    // A set of one looping channel on bone 0: a key of 30 frames at A, then one of `frames` at B.
    ChannelSet& TwoPoints(std::uint16_t frames) {
        ChannelSetWriter writer;
        writer.Channel(0x0003, 0)
            .Key(30, 0x0080)
            .Record(Rec().Vectors({A}))
            .Key(frames, 0x0080)
            .Record(Rec().Vectors({B}));
        return Set(writer);
    }
};
// Keys run at 60 frames to the second, as 30 frames giving 0.5 shows. Seconds are compared for
// equality too, so this has to be the very float a key of 40 frames yields.
constexpr float TwoThirds = static_cast<float>(2.0 / 3.0); // 40 frames

void ExpectPoint(const float (&got)[3], const Point& want) {
    EXPECT_EQ(got[0], want[0]);
    EXPECT_EQ(got[1], want[1]);
    EXPECT_EQ(got[2], want[2]);
}

// Each row builds one channel of two keys and looks at the span of key `k` alone. The next key
// counts as much as the key itself: toward a rotation key the span holds at A, toward a snapshot
// key there is none.
TEST_F(PointSpans, EachKeyTakesWhatItsRecordAndTheNextKeySay) {
    // Channel flags, key 0 (frames, flags, record) and key 1 (40 frames, flags, record); what key `k` spans.
    const Rec a = Rec().Vectors({A});
    const Rec b = Rec().Vectors({B});
    const Rec rotation = Rec().RotationPacked(PackRotation(0.1f, -0.2f, 0.3f, 0.9f));
    const struct {
        const char* name;
        std::uint16_t channelFlags;
        std::uint16_t frames, firstFlags;
        Rec first;
        std::uint16_t secondFlags;
        Rec second;
        std::uint32_t k;
        PointSpan::Kind kind;
        Point start, end;
        float seconds;
    } cases[] = {
        {"toward the next point", 0x0003, 30, 0x0080, a, 0x0080, b, 0, PointSpan::Straight, A, B, 0.5f},
        {"the last key toward the first", 0x0003, 30, 0x0080, a, 0x0080, b, 1, PointSpan::Straight, B, A,
         TwoThirds},
        {"the last key of a channel that does not loop", 0x0001, 30, 0x0080, a, 0x0080, b, 1,
         PointSpan::Straight, B, B, TwoThirds},
        {"without interpolation", 0x0003, 30, 0x0880, a, 0x0080, b, 0, PointSpan::Holds, A, {}, 0.5f},
        {"of no frames", 0x0003, 0, 0x0080, a, 0x0080, b, 0, PointSpan::Holds, A, {}, 0.0f},
        {"toward a rotation key", 0x0003, 30, 0x0080, a, 0x0080, rotation, 0, PointSpan::Holds, A, {}, 0.5f},
        {"a capturing key", 0x0003, 30, 0x0084, a, 0x0080, b, 0, PointSpan::None, {}, {}, 0.5f},
        {"a one-shot key", 0x0003, 30, 0x0081, a, 0x0080, b, 0, PointSpan::None, {}, {}, 0.5f},
        {"a rotation key", 0x0003, 30, 0x0080, rotation, 0x0080, b, 0, PointSpan::None, {}, {}, 0.5f},
        {"a curve of two points",
         0x0003,
         30,
         0x0080,
         Rec().Vectors({A, B}),
         0x0080,
         b,
         0,
         PointSpan::None,
         {},
         {},
         0.5f},
        {"toward a snapshot key", 0x0003, 30, 0x0080, a, 0x0100, Rec(), 0, PointSpan::None, {}, {}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSetWriter writer;
        Karnwick::Testing::ChannelWriter& channel = writer.Channel(c.channelFlags, 0);
        channel.Key(c.frames, c.firstFlags).Record(c.first);
        // A snapshot key is written without a record; the empty Rec in its row only fills the
        // table.
        if (c.secondFlags == 0x0100)
            channel.Key(40, c.secondFlags);
        else
            channel.Key(40, c.secondFlags).Record(c.second);
        Channel& decoded = Set(writer).channels[0];
        // The spans are built without calling State, because binding would make the channel loop
        // and its first key capture. The row that does not loop would then end at A instead of B,
        // and key 0 would have no span in any row.
        BuildPointSpans(decoded);
        ASSERT_EQ(decoded.pointSpanCount, 2u);
        ASSERT_EQ(decoded.pointSpans.size(), 2u);
        const PointSpan& span = decoded.pointSpans[c.k];
        EXPECT_EQ(span.kind, c.kind);
        EXPECT_EQ(span.seconds, c.seconds);
        // A holding span has no end to check and a span of kind None has neither point, so the
        // table leaves those empty.
        if (c.kind != PointSpan::None)
            ExpectPoint(span.start, c.start);
        if (c.kind == PointSpan::Straight)
            ExpectPoint(span.end, c.end);
        const KeyRecord& key = decoded.keys[c.k];
        EXPECT_EQ(PointSpanOf(decoded, key, c.k, 2) != nullptr, c.kind != PointSpan::None);
    }

    ChannelSetWriter selector;
    selector.Channel(0x0003, 0).Key(30, 0x0080).Record(a);
    Channel& taken = Set(selector).channels[0];
    // The flag is set after decoding and before the build: a selector channel gets no spans, even
    // though its key holds the same point that gives a span in the rows above.
    taken.flags |= ChannelFlags::Selector;
    BuildPointSpans(taken);
    EXPECT_EQ(taken.pointSpanCount, 0u);
}

TEST_F(PointSpans, AKeyOrChannelChangedSinceTakesItsRecordAgain) {
    // Two keys of 30 frames; after the spans are worked out a change is made, and a step of 0.25 s from the
    // start of key `k` must give what the changed keys say (halfway, unless the change says otherwise).
    constexpr Point Halfway{-1.75f, -0.375f, 5.0f};
    // At 30 frames a key lasts 0.5 s, so 0.25 s is halfway: x = (0.5 - 4) / 2 = -1.75. At 60
    // frames it lasts 1 s and only a quarter is done: x = 0.75 * 0.5 + 0.25 * -4 = -0.625. Without
    // looping the last key has no point to move toward and stays at B.
    const struct {
        const char* name;
        std::function<void(Channel&)> change;
        std::uint16_t k;
        Point at;
    } cases[] = {
        {"nothing changed", [](Channel&) {}, 0, Halfway},
        {"the last key, nothing changed", [](Channel&) {}, 1, Halfway},
        {"the key no longer interpolates", [](Channel& c) { c.keys[0].flags |= KeyFlags::NoInterpolation; },
         0, A},
        {"the key lasts twice as long",
         [](Channel& c) { c.keys[0].duration = 60; },
         0,
         {-0.625f, -0.6875f, 3.5f}},
        {"the channel no longer loops", [](Channel& c) { c.flags = ChannelFlags::StartsActive; }, 1, B},
        {"the channel keeps only its first key", [](Channel& c) { c.keyCount = 1; }, 0, A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSet& set = TwoPoints(30);
        TrackState& state = State(set);
        Channel& channel = set.channels[0];
        channel.keys[0].flags = 0x0080; // binding made the first key capture: played as the file has it
        // State has already worked the spans out while key 0 still captured, which gave it none.
        // They are built again once its flags are put back, so that the change below meets a span
        // that stands; the assertion makes sure of that.
        BuildPointSpans(channel);
        ASSERT_NE(PointSpanOf(channel, channel.keys[c.k], c.k, 2), nullptr);
        c.change(channel);

        vur::ziz::GameObject object;
        vur::ziz::GameObject bone;
        object.flagWord = vur::ziz::ObjectFlags::Animated;
        object.animation.partList.parts.push_back(&bone);
        ChannelState& channelState = state.channelStates[0];
        channelState = {};
        channelState.keyIndex = c.k;
        channelState.flags = ChannelStateFlags::Active;
        MakeCurrent(state, 0);
        Context().animatedObject = &object;
        Context().currentObject = &object;
        step = 0.25f;
        float leftover = 0.0f;
        int result = 0;
        // When the plain bone step returns false, the general step takes the channel over. The
        // expected position is the same whichever of the two moves the bone.
        if (!StepPlainBoneChannel(channel, channelState, &leftover, result))
            StepChannel(channel, channelState, true, &leftover);
        const auto& m = bone.worldTransform.matrix.m;
        EXPECT_EQ(m[3][0], c.at[0]);
        EXPECT_EQ(m[3][1], c.at[1]);
        EXPECT_EQ(m[3][2], c.at[2]);
        // The context still points at `object`, which ends with this turn of the loop, so it is
        // cleared. That also drops the pointer to the step length, which the next case needs
        // again.
        Context() = {};
        Context().stepTime = &step;
    }
}

TEST_F(PointSpans, BindingAStateWorksThemOutForTheSetAsBoundButNotForARecordingSet) {
    ChannelSetWriter writer;
    // The channels are written without the loop flag, so a last key that ends at A proves the
    // spans were worked out after binding; worked out before it, the key would end at B.
    for (std::uint16_t bone = 0; bone < 2; ++bone)
        writer.Channel(0x0001, bone)
            .Key(30, 0x0080)
            .Record(Rec().Vectors({A}))
            .Key(40, 0x0080)
            .Record(Rec().Vectors({B}));
    ChannelSet& set = Set(writer);
    State(set);
    // Binding makes every channel loop (the last key moves toward the first) and the first key capture.
    for (const Channel& channel : set.channels) {
        ASSERT_EQ(channel.pointSpanCount, 2u);
        EXPECT_EQ(channel.pointSpanWord, PointSpanChannelWord(channel));
        EXPECT_EQ(channel.pointSpans[1].kind, PointSpan::Straight);
        ExpectPoint(channel.pointSpans[1].end, A);
    }
    // Both channels hold like keys, but only the first key of the first channel was made to
    // capture, so the second channel's key 0 keeps its straight span.
    EXPECT_EQ(set.channels[0].pointSpans[0].kind, PointSpan::None);
    EXPECT_EQ(set.channels[1].pointSpans[0].kind, PointSpan::Straight);

    ChannelSetWriter recorded;
    recorded.Channel(0x0003, 0).Key(30, 0x0080).Record(Rec().Vectors({A}));
    ChannelSet& recording = Set(recorded);
    // The mark has to be set before the refresh, which then leaves the channel without spans
    // although its key holds a point.
    recording.recording = true;
    RefreshPointSpans(recording);
    EXPECT_EQ(recording.channels[0].pointSpanCount, 0u);
}

TEST_F(PointSpans, ReleasingTheSetFreesThemWithItsKeys) {
    ChannelSet& set = TwoPoints(40);
    Channel& channel = set.channels[0];
    BuildPointSpans(channel);
    ASSERT_EQ(channel.pointSpanCount, 2u);
    // With a count of one, this release is the last and frees the keys. Capacity is checked rather
    // than size, since a vector that is merely emptied keeps its memory.
    set.referenceCount = 1;
    ReleaseChannelSet(&set);
    EXPECT_EQ(channel.keys.capacity(), 0u);
    EXPECT_EQ(channel.pointSpans.capacity(), 0u);
    EXPECT_EQ(channel.pointSpanCount, 0u);
}

} // namespace
