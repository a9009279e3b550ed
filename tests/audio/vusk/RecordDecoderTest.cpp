/*
 * Checks the decoding of single event and item records in formats 0, 1 and 2, and the curve
 * arithmetic that decoded items feed. The record tests build sample values, let AudioBankWriter
 * turn them into records and a payload, decode these and compare whole structures. Since a format
 * may not store everything an item holds, AsDecoded first reduces the expected item to what that
 * format keeps. Refusal tests fill the output with a marker beforehand and check that it survives.
 * The curve tests work on values made in memory, without any records.
 */
#include "audio/vusk/Event.h"
#include "audio/vusk/Formats.h"
#include "audio/vusk/Item.h"

#include "support/AudioBankWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace Engine::Audio::Vusk;
using Karnwick::Testing::AudioBankBuild;
using Karnwick::Testing::AudioBankWriter;

namespace {

// Project-wide values that a kind-5 item falls back on. They differ from the times and curves
// written in the items here, so a test can tell a default from a stored value.
constexpr ItemDefaults Defaults{0x30000, 0x6000, 7};

// One event of every node type with the fields that type fills.
std::vector<Event> EventsOfEveryType(int format) {
    std::vector<Event> events;
    for (std::uint32_t type = 1; type <= 11; ++type) {
        // A fresh event for each type keeps fields that the type does not fill at their defaults,
        // and the whole-event comparison then also checks that the decoder leaves them so.
        Event e;
        // Id, index and priority all depend on the type, so records cannot be confused: type 3
        // gets id 0x103, index 9 and priority -3.
        e.eventId = 0x100 + type;
        e.nodeType = type;
        e.index = type * 3;
        e.priority = -static_cast<std::int32_t>(type);
        e.fadeOutAllowed = type % 2 == 0;
        e.liveParameters = true;
        e.sharePlaybackKey = type == 4;
        e.allowsPlayFlag0 = true;
        // Format 0 does not keep this flag, so setting it there would make the round trip fail.
        e.extraFlag = format != 0;
        e.layerValueMask = 0xF0F0u;
        e.layerFlagMask = 0x0Fu;
        e.gameValueMaskFirst = 3;
        e.gameValueMaskLater = 5;
        // Mixes small negative numbers with large ones; the last depends on the type, 0x20001 for
        // type 1 and 0x20009 for type 9.
        const std::array<std::int32_t, 4> distances{-2, -1, 0x10000,
                                                    0x20000 + static_cast<std::int32_t>(type)};
        switch (type) {
        case 1:
            e.pitchVariation = 0x1000;
            e.basePitch = 0x2000;
            e.fadeTime = -0x10000;
            e.fadeCurve = 4;
            e.distance = distances;
            break;
        case 2:
            e.fadeTime = 0x8000;
            e.fadeCurve = 2;
            break;
        case 3:
            e.fadeCurve = 5;
            break;
        case 4:
            e.nextIndex = 2;
            e.fadeTime = 0x4000;
            e.fadeCurve = 1;
            e.doNotWait = true;
            e.allEvents = true;
            break;
        // The three types share one layout but fill different fields: 5 the pitch, 6 the volume, 7
        // the pan. As 16.16 numbers the scale is 1.5 and the offset -0.5. For type 5 the offset
        // goes into basePitch.
        case 5:
        case 6:
        case 7:
            (type == 5 ? e.pitchInputScale : type == 6 ? e.volumeInputScale : e.panInputScale) = 0x18000;
            (type == 5 ? e.basePitch : type == 6 ? e.volumeInputOffset : e.panInputOffset) = -0x8000;
            (type == 5 ? e.pitchInputEnabled : type == 6 ? e.volumeInputEnabled : e.panInputEnabled) = true;
            e.pitchVariation = 0x300;
            e.distance = distances;
            e.fadeTime = 0x20000;
            e.fadeCurve = 11;
            break;
        case 9:
            // Packed 8.8 inputs: (256, 128) enabled, (0, 0) disabled, (-1, -2) enabled.
            e.pitchInputScale = 256 * 256;
            e.basePitch = 128 * 256;
            e.pitchInputEnabled = true;
            e.panInputScale = -256;
            e.panInputOffset = -512;
            e.panInputEnabled = true;
            e.distance = distances;
            e.fadeTime = 0x10000;
            e.fadeCurve = 6;
            break;
        case 10:
            e.targetValue = -0x60000;
            e.fadeTime = 0x1000;
            e.fadeCurve = 3;
            e.layerIndex = 5;
            e.themeId = 77;
            break;
        case 11:
            e.switchVariableId = 12;
            e.defaultTargetIndex = 1;
            // The record holds just the place and length of the case table. DecodeEvent is given
            // no payload, so it cannot look at the cases themselves.
            e.caseTableOffset = 16;
            e.caseCount = 2;
            break;
        // Type 8 ends up here: it has nothing beyond the common fields set above.
        default:
            break;
        }
        events.push_back(e);
    }
    return events;
}

TEST(AudioRecordDecoder, EventsOfEveryTypeAndFormat) {
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(format);
        AudioBankWriter writer(format);
        const std::vector<Event> events = EventsOfEveryType(format);
        for (const Event& event : events)
            writer.Event(event);
        // Written in all three formats with the flag set, although format 0 cannot keep it: there
        // it must decode as false, in the others as true.
        Event extraInFormatZero = events[0];
        extraInFormatZero.extraFlag = true;
        writer.Event(extraInFormatZero);
        const AudioBankBuild built = writer.Build();
        // Records come in the order the events were written. The extra event is the last record
        // and lies outside this loop, so it is checked separately below.
        for (std::size_t k = 0; k < events.size(); ++k) {
            Event decoded;
            ASSERT_TRUE(
                DecodeEvent(format, built.eventRecords[k].data(), built.eventRecords[k].size(), decoded));
            EXPECT_EQ(decoded, events[k]) << "node type " << events[k].nodeType;
        }
        Event decoded;
        ASSERT_TRUE(DecodeEvent(format, built.eventRecords.back().data(), EventRecordSize(format), decoded));
        EXPECT_EQ(decoded.extraFlag, format != 0);
    }
}

TEST(AudioRecordDecoder, EventRefusals) {
    for (int format = 0; format < 3; ++format)
        for (std::uint32_t type : {0u, 12u, 0xFFFFFFFFu}) {
            Event bad;
            bad.nodeType = type;
            const AudioBankBuild built = AudioBankWriter(format).Event(bad).Build();
            Event out;
            // A marker: a refused record must leave the output as it was, so 99 has to remain.
            out.eventId = 99;
            EXPECT_FALSE(
                DecodeEvent(format, built.eventRecords[0].data(), built.eventRecords[0].size(), out));
            EXPECT_EQ(out.eventId, 99u);
        }
    const AudioBankBuild built = AudioBankWriter(1).Event(EventsOfEveryType(1)[0]).Build();
    Event out;
    EXPECT_FALSE(DecodeEvent(1, built.eventRecords[0].data(), EventRecordSize(1) - 1, out));
    // Format 3 does not exist. Its record sizes are 0, yet a generous size of 200 must not make it
    // decode.
    EXPECT_FALSE(DecodeEvent(3, built.eventRecords[0].data(), 200, out));
    EXPECT_EQ(EventRecordSize(3), 0u);
    EXPECT_EQ(ItemRecordSize(3), 0u);
}

// Neither sorts nor checks the points, so the refusal tests can use it to build curves that break
// the rules.
Curve Ramp(std::uint32_t mode, std::uint32_t index, std::vector<CurvePoint> points) {
    Curve curve;
    curve.mode = mode;
    curve.layerValueIndex = index;
    curve.points = std::move(points);
    return curve;
}

// One item of every kind, as the writer takes it.
std::vector<Item> ItemsOfEveryKind(int format) {
    std::vector<Item> items;
    Item named;
    named.itemId = 0x501;
    named.kind = 1;
    named.wordA = 0xA;
    // A nonzero offset, so a decoder that leaves the field at 0 is noticed.
    named.sampleOffset = 64;
    named.fileName = "Sound\\Lines\\Hello.wav";
    named.namedFile = true;
    named.hasLoopRegion = true;
    named.coded = true;
    named.sampleFlag1 = true;
    // The frame and byte counts agree: 16-bit stereo takes 4 bytes a frame, so 1000 frames are
    // 4000 bytes and 500 are 2000.
    named.introFrames = 1000;
    named.introBytes = 4000;
    named.loopFrames = 500;
    named.loopBytes = 2000;
    named.sampleValue = 9;
    named.sampleRate = 22050;
    named.bitsPerSample = 16;
    named.channels = 2;
    named.codecId = 3;
    named.segmentKeyA = 4;
    named.segmentKeyB = 5;
    named.strings = {{"first", 1}, {"second", 2}};
    items.push_back(named);

    Item plain;
    plain.itemId = 0x502;
    plain.kind = 1;
    // One second of sound: 44100 frames of 2 bytes in one channel.
    plain.introBytes = 88200;
    plain.sampleRate = 44100;
    plain.bitsPerSample = 16;
    plain.channels = 1;
    plain.codecId = 1;
    plain.segmentKeyA = 1;
    plain.segmentKeyB = 1;
    items.push_back(plain);

    Item two;
    two.kind = 2;
    two.tableOffset = 8;
    two.count = 3;
    two.kind2Flag = true;
    two.kind2Values = {1, 2, 3};
    // 1.5, like the 2.25 and 0.5 used further down, is exact in both float and double, so the
    // comparison can be exact whatever width a format stores.
    two.duration = 1.5;
    items.push_back(two);

    Item three;
    three.kind = 3;
    three.count = 2;
    three.kind3Values = {6, 7};
    three.kind3Flag = true;
    items.push_back(three);

    Item four;
    four.kind = 4;
    four.kind4Value = 12;
    // Both flags are set although format 0 loses the second; AsDecoded clears it in the expected
    // item.
    four.kind4Flags = {true, true};
    four.tableEntries = {{0, 10, true}, {1, 20, false}};
    items.push_back(four);

    Item five;
    five.kind = 5;
    five.kind5Values = {1, 2, 3, 4};
    five.duration = 2.25;
    five.count = 4;
    // Not 0xFFFF0000, the value that would be replaced by the project's default, so the stored
    // time must come back unchanged.
    five.kind5Time = 0x8000;
    five.kind5FadeTime = 0x2000;
    five.kind5FadeCurve = 9;
    five.kind5Flag = true;
    five.kind5Byte = 0xAB;
    items.push_back(five);

    Item six;
    six.kind = 6;
    six.location = 0;
    six.multichannelFileName = "music/deck.bin";
    six.regionOffset = 100;
    six.regionSize = 4096;
    six.kind6Values = {5, 6};
    six.kind6Flags = {true, true};
    ChannelPart part;
    part.sampleRate = 48000;
    part.bitsPerSample = 16;
    part.channels = 2;
    part.codecId = 2;
    part.partValue = 3;
    part.frameCount = 96000;
    part.partFlag = true;
    part.hasExtraValues = true;
    part.extraValues = {1, 2, 3, 4};
    // The second part comes out right only if the decoder steps over the first by its full size,
    // including the extra values where the format has them.
    six.channelParts = {part, part};
    six.strings = {{"deck", 8}};
    items.push_back(six);

    // The same item with its data in the bank: no file name and no strings. The region fields are
    // kept from the copy, and AsDecoded settles which of them a format returns.
    Item sixInBank = six;
    sixInBank.location = 1;
    sixInBank.multichannelFileName.clear();
    sixInBank.strings.clear();
    items.push_back(sixInBank);

    Item seven;
    seven.kind = 7;
    ChildEntry quiet;
    quiet.itemIndex = 0;
    quiet.hasMuteBit = true;
    quiet.muteBit = 3;
    quiet.muteValue = true;
    // The second curve sits on the limits: 31 is the highest layer value index accepted, and x may
    // be negative or repeat, but not fall.
    quiet.curves = {Ramp(0, 2, {{0, 0}, {100, 6553600}}), Ramp(2, 31, {{-5, 1}, {10, 10}, {10, 20}})};
    // A child without mute bit or curves follows one that has both, so leftovers from the first
    // would show.
    ChildEntry plainChild;
    plainChild.itemIndex = 1;
    seven.children = {quiet, plainChild};
    items.push_back(seven);

    Item eight;
    eight.kind = 8;
    eight.duration = 0.5;
    items.push_back(eight);

    // Formats 0 and 2 refuse a stored kind of 9, as the refusal cases show, so this item can take
    // part in format 1 alone.
    if (format == 1) {
        Item nine;
        nine.kind = 9;
        nine.bitsPerSample = 16;
        nine.channels = 1;
        nine.sampleRate = 11025;
        nine.count = 6;
        items.push_back(nine);
    }
    return items;
}

// What the format keeps of an item the writer took.
Item AsDecoded(Item item, int format) {
    if (format != 2)
        item.strings.clear();
    // Marks the duration as a 64-bit float, which is how format 2 keeps it.
    if (item.kind == 2 || item.kind == 5 || item.kind == 8)
        item.durationIsF64 = format == 2;
    if (item.kind == 4 && format == 0)
        item.kind4Flags[1] = false;
    if (item.kind == 6) {
        // Below format 2 a channel part keeps its first six fields; the flag and the extra values
        // fall back to their empty state.
        if (format != 2) {
            item.kind6Flags[1] = false;
            for (ChannelPart& part : item.channelParts)
                part = {part.sampleRate,
                        part.bitsPerSample,
                        part.channels,
                        part.codecId,
                        part.partValue,
                        part.frameCount,
                        false,
                        {},
                        false};
        }
        // Data in the bank reads back as location 2 from format 0 and as 1 from the others.
        // Formats 0 and 1 report a region offset of 0, while format 2 keeps the one the build
        // gave.
        if (item.location != 0) {
            item.location = format == 0 ? 2 : 1;
            item.regionOffset = format == 2 ? item.regionOffset : 0;
        }
    }
    // Not set by ItemsOfEveryKind: the value follows from the format alone.
    if (item.kind == 7)
        item.kind7Flag = format != 2;
    return item;
}

TEST(AudioRecordDecoder, ItemsOfEveryKindAndFormat) {
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(format);
        AudioBankWriter writer(format);
        // Filler placed ahead of the items' own data, so that a decoder which ignores an offset
        // and reads from the start of the payload finds 0xCC bytes.
        const std::vector<std::uint8_t> lead(16, 0xCC);
        writer.Payload(lead);
        for (const Item& item : ItemsOfEveryKind(format))
            writer.Item(item);
        const AudioBankBuild built = writer.Build();
        for (std::size_t k = 0; k < built.items.size(); ++k) {
            SCOPED_TRACE(k);
            Item decoded;
            ASSERT_TRUE(DecodeItem(format, built.itemRecords[k].data(), built.itemRecords[k].size(),
                                   built.payload, Defaults, decoded));
            // The expected value starts from the items the build returns, not from the list passed
            // in.
            EXPECT_EQ(decoded, AsDecoded(built.items[k], format));
        }
        Item decoded;
        EXPECT_FALSE(DecodeItem(format, built.itemRecords[0].data(), ItemRecordSize(format) - 1,
                                built.payload, Defaults, decoded));
    }
}

TEST(AudioRecordDecoder, ItemRefusalsAndDefaults) {
    // A plain kind-1 item; the cases that use it overwrite the kind in the built record.
    const auto sample = [] {
        Item item;
        item.kind = 1;
        return item;
    };
    // One child with one curve. Mode and index default to accepted values, so a refusal comes from
    // whatever the case changes.
    const auto layered = [](std::vector<CurvePoint> points, std::uint32_t mode = 0, std::uint32_t index = 0) {
        Item item;
        item.kind = 7;
        ChildEntry child;
        child.curves = {Ramp(mode, index, std::move(points))};
        item.children = {child};
        return item;
    };
    // The curve is fixed at 2, unlike the 7 in Defaults, so the checks can see which of the two
    // was used.
    const auto kind5 = [](std::uint32_t time, std::uint32_t fadeTime) {
        Item item;
        item.kind = 5;
        item.kind5Time = time;
        item.kind5FadeTime = fadeTime;
        item.kind5FadeCurve = 2;
        return item;
    };
    struct Case {
        const char* what;
        std::vector<int> formats;
        Item item;
        // When present, replaces the kind in the written record, which allows kinds the format
        // refuses. The rest of the record is still that of the item.
        std::optional<std::uint32_t> storedKind;
        bool decodes;
        // Runs after a successful decode and looks at the fields the case is about.
        std::function<void(const Item&)> check = nullptr;
    } const cases[] = {
        {"format-0 type 2", {0}, sample(), 2, false},
        {"format-0 type 3", {0}, sample(), 3, false},
        {"format-0 type 5", {0}, sample(), 5, false},
        {"format-0 type 9", {0}, sample(), 9, false},
        {"format-0 type 0", {0}, sample(), 0, false},
        {"kind 0", {1, 2}, sample(), 0, false},
        {"kind 10", {1, 2}, sample(), 10, false},
        {"format-2 kind 9", {2}, sample(), 9, false},
        {"a curve of one point", {0, 1, 2}, layered({{0, 0}}), std::nullopt, false},
        {"x going 0, 10, 5", {0, 1, 2}, layered({{0, 0}, {10, 1}, {5, 2}}), std::nullopt, false},
        {"x going 0, 10, 10", {0, 1, 2}, layered({{0, 0}, {10, 1}, {10, 2}}), std::nullopt, true},
        {"a curve mode of 3", {0, 1, 2}, layered({{0, 0}, {1, 1}}, 3), std::nullopt, false},
        {"a layer value index of 32", {0, 1, 2}, layered({{0, 0}, {1, 1}}, 0, 32), std::nullopt, false},
        {"a file name without its zero byte",
         {0, 1},
         [] {
             Item item;
             item.kind = 1;
             item.namedFile = true;
             // Formats 0 and 1 refuse a name this long because no zero byte is left to end it.
             item.fileName = std::string(37, 'f');
             return item;
         }(),
         std::nullopt,
         false},
        {"a non-finite duration",
         {2},
         [] {
             Item item;
             item.kind = 8;
             item.duration = std::numeric_limits<double>::infinity();
             return item;
         }(),
         std::nullopt,
         false},
        {"a kind-5 time of -1.0 takes the project's",
         {0, 1, 2},
         kind5(0xFFFF0000u, 0x1234),
         std::nullopt,
         true,
         [](const Item& item) {
             // As a signed 16.16 number 0xFFFF0000 is -1.0. It replaces the time alone; the fade
             // time and its curve have their own test.
             EXPECT_EQ(item.kind5Time, Defaults.time);
             EXPECT_EQ(item.kind5FadeTime, 0x1234u);
             EXPECT_EQ(item.kind5FadeCurve, 2u);
         }},
        {"a kind-5 time of 0xFFFF0001 is kept",
         {0, 1, 2},
         kind5(0xFFFF0001u, 0xFFFF0000u),
         std::nullopt,
         true,
         [](const Item& item) {
             // 0xFFFF0001 is one step above -1.0, so the match must be exact and not merely a test
             // for negative values.
             EXPECT_EQ(item.kind5Time, 0xFFFF0001u);
             EXPECT_EQ(item.kind5FadeTime, Defaults.fadeTime);
             // The curve goes with the fade time: once the fade time is -1.0, the stored curve 2
             // is ignored and the project's 7 is used.
             EXPECT_EQ(item.kind5FadeCurve, Defaults.fadeCurve);
         }},
    };
    for (const Case& c : cases)
        for (int format : c.formats) {
            SCOPED_TRACE(std::string(c.what) + " in format " + std::to_string(format));
            AudioBankWriter writer(format);
            writer.Item(c.item);
            if (c.storedKind)
                writer.StoredKind(0, *c.storedKind);
            const AudioBankBuild built = writer.Build();
            Item out;
            // Marker that must survive a refused decode.
            out.itemId = 0xDEAD;
            const bool decoded = DecodeItem(format, built.itemRecords[0].data(), built.itemRecords[0].size(),
                                            built.payload, Defaults, out);
            EXPECT_EQ(decoded, c.decodes);
            if (!decoded)
                EXPECT_EQ(out.itemId, 0xDEADu);
            else if (c.check)
                c.check(out);
        }
    // A format-2 payload text whose offset lies past the payload.
    AudioBankWriter writer(2);
    Item named = sample();
    named.namedFile = true;
    named.fileName = "x.wav";
    const AudioBankBuild built = writer.Item(named).Build();
    Item out;
    // The record itself is whole; the payload is handed over one byte shorter than it was built,
    // which cuts into the data the record refers to.
    EXPECT_FALSE(DecodeItem(2, built.itemRecords[0].data(), built.itemRecords[0].size(),
                            std::span(built.payload).first(built.payload.size() - 1), Defaults, out));
}

TEST(AudioCurves, ApplyingCurvesAndEvaluatingChildren) {
    // Levels are 16.16 decibels. The slope is 65536 per step of x, so an input of 50 adds 3276800.
    const Curve rising = Ramp(Curve::LevelMode, 0, {{0, 0}, {100, 6553600}});
    // Reaches -100 dB at 10, lower than the level is allowed to go, so the result is held at
    // SilentLevel.
    const Curve falling = Ramp(Curve::LevelMode, 0, {{0, 0}, {10, -100 * 65536}});
    // From 1.0 to 2.0 over 8 steps; an input of 4 gives 65536 + 4 * 8192 = 98304, or 1.5.
    const Curve factor = Ramp(Curve::FactorMode, 1, {{0, 65536}, {8, 131072}});
    // Rises 250 per step. At 4 the value is 1000, of which the low byte is 232.
    const Curve bytes = Ramp(Curve::ByteMode, 2, {{0, 0}, {4, 1000}});
    // Jumps from 20 to 30 at x = 5. An input of 7 lies between (5, 30) and (9, 40), where the
    // slope 10 / 4 is cut to 2, giving 30 + 2 * 2 = 34 and not 35.
    const Curve step = Ramp(Curve::LevelMode, 3, {{0, 10}, {5, 20}, {5, 30}, {9, 40}});
    struct Case {
        const char* what;
        Curve curve;
        std::int32_t input;
        CurveTriple expected;
    } const cases[] = {
        {"50 on the rising curve adds 50 dB", rising, 50, {3276800, 65536, 7}},
        {"below the first point", rising, -20, {0, 65536, 7}},
        {"above the last point", rising, 400, {6553600, 65536, 7}},
        {"never below -96 dB", falling, 10, {SilentLevel, 65536, 7}},
        {"a factor of 1.5", factor, 4, {0, 98304, 7}},
        {"a byte value", bytes, 1, {0, 65536, 250}},
        {"a byte value past 255 keeps its low byte", bytes, 4, {0, 65536, 1000 & 0xFF}},
        {"an exact point takes the first with that x", step, 5, {20, 65536, 7}},
        {"past a repeated x, with the slope cut toward zero", step, 7, {34, 65536, 7}},
    };
    for (const Case& c : cases) {
        LayerInputs inputs;
        inputs.values[c.curve.layerValueIndex] = c.input;
        // Starts from level 0, factor 1.0 and byte 7. A mode changes its own member, so the other
        // two must come back as they were.
        CurveTriple triple{0, 65536, 7};
        ApplyCurves({c.curve}, inputs.values, triple);
        EXPECT_EQ(triple, c.expected) << c.what;
    }

    // The mute applies when the flag bit equals muteValue. With muteValue false, a clear bit 4
    // silences the child and a set bit lets the curves work.
    ChildEntry child;
    child.hasMuteBit = true;
    child.muteBit = 4;
    child.muteValue = false;
    child.curves = {rising};
    LayerInputs inputs;
    inputs.values[0] = 50;
    CurveTriple triple{100, 65536, 0};
    EXPECT_TRUE(child.Evaluate(&inputs, triple));
    EXPECT_EQ(triple.level, SilentLevel); // flag bit 4 is clear, as the mute value says
    inputs.flags = 1u << 4;
    triple = {100, 65536, 0};
    EXPECT_TRUE(child.Evaluate(&inputs, triple));
    // The curve's 50 dB is added to the level passed in, not put in its place.
    EXPECT_EQ(triple.level, 100 + 3276800);
    triple = {100, 65536, 0};
    // Curves need inputs: without them the child reports false and the triple stays untouched.
    EXPECT_FALSE(child.Evaluate(nullptr, triple));
    EXPECT_EQ(triple.level, 100);
    // With no curves left, null inputs are accepted. The mute bit is still configured but has no
    // effect then, so the level stays at 100.
    child.curves.clear();
    EXPECT_TRUE(child.Evaluate(nullptr, triple));
    EXPECT_EQ(triple.level, 100);
}

// A coded sample gives segment 1 whatever its keys are. For the others the keys decide: 3 and 3,
// or 7 and 1, give 2, while 1 and 2 give 0.
TEST(AudioCurves, TheSegmentOfASample) {
    struct Case {
        bool coded;
        std::uint32_t keyA, keyB, segment;
    } const cases[] = {
        {true, 0, 0, 1}, {false, 3, 3, 2}, {false, 7, 1, 2}, {false, 1, 2, 0}, {true, 3, 9, 1}};
    for (const Case& c : cases) {
        Item item;
        item.kind = 1;
        item.coded = c.coded;
        item.segmentKeyA = c.keyA;
        item.segmentKeyB = c.keyB;
        EXPECT_EQ(SampleSegment(item), c.segment) << c.coded << " " << c.keyA << " " << c.keyB;
    }
}

} // namespace
