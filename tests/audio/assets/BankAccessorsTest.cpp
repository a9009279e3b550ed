/*
 * Builds banks in memory and checks what they say about their items: how long one plays, and where
 * its sound data lies and in what form. The calls take an item's index in the bank's list, so the
 * case tables of the second test rely on the order in which its items are listed. An item that
 * cannot be timed or described gives an empty optional, and the tables cover that result beside
 * the good ones.
 */
#include "audio/assets/Bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Engine::Audio;
using namespace Engine::Audio::Assets;

namespace {

// At 16 bits a frame takes 2 bytes per channel, so 88200 bytes of stereo are 88200 / 4 = 22050
// frames.
Vusk::Item Sample(std::uint32_t introBytes, std::uint32_t channels, std::uint32_t rate) {
    Vusk::Item item;
    item.kind = 1;
    item.introBytes = introBytes;
    item.channels = channels;
    item.sampleRate = rate;
    item.bitsPerSample = 16;
    return item;
}

Vusk::Item Layered(std::uint32_t child) {
    Vusk::Item item;
    item.kind = 7;
    item.count = 1;
    item.children.resize(1);
    item.children[0].itemIndex = child;
    return item;
}

TEST(AudioBankAccessors, ItemDurations) {
    // The byte count stays 0, so the length has to come from the frame counts: 1000 + 500 frames
    // at rate 1000 give 1.5 seconds.
    const auto coded = [](std::uint32_t intro, std::uint32_t loop, bool looping, std::uint32_t rate) {
        Vusk::Item item = Sample(0, 1, rate);
        item.coded = true;
        item.introFrames = intro;
        item.loopFrames = loop;
        item.hasLoopRegion = looping;
        return item;
    };
    // The field is filled whatever the kind, which shows that the kind decides whether it counts:
    // kind 2 returns its 2.5, kind 3 returns nothing.
    const auto timed = [](std::uint32_t kind, double seconds) {
        Vusk::Item item;
        item.kind = kind;
        item.duration = seconds;
        return item;
    };
    // Part 0 alone gets a frame count and a rate, so the length must be read from it: 96000 /
    // 48000 = 2 seconds.
    const auto multichannel = [](std::uint32_t frames, std::uint32_t rate) {
        Vusk::Item item;
        item.kind = 6;
        item.channelParts.resize(2);
        item.channelParts[0].frameCount = frames;
        item.channelParts[0].sampleRate = rate;
        return item;
    };
    // Seconds are compared without a tolerance, so the rounding is checked too. Two bytes of mono
    // at 3 Hz are 1 frame, and 65536 / 3 = 21845.33 is cut to 21845. Kind 6 is not held to the
    // 16.16 range: in format 2 it returns 4294967295 seconds, while formats 0 and 1 read that
    // count as -1.
    struct Case {
        const char* what;
        Vusk::Item item;
        std::vector<std::uint32_t> formats;
        std::optional<double> seconds;
    } const cases[] = {
        {"88200 bytes of stereo at 22050 Hz", Sample(88200, 2, 22050), {0, 1, 2}, 1.0},
        {"three channels", Sample(88200, 3, 22050), {0, 1, 2}, std::nullopt},
        {"no rate", Sample(88200, 2, 0), {0, 1, 2}, std::nullopt},
        {"a loop region counts", coded(1000, 500, true, 1000), {0, 1, 2}, 1.5},
        {"loop frames without a loop region", coded(1000, 500, false, 1000), {0, 1, 2}, 1.0},
        {"a third of a second cut to 1/65536", Sample(2, 1, 3), {0, 1, 2}, 21845.0 / 65536.0},
        {"beyond the 16.16 range", coded(0xFFFFFFFFu, 0, false, 1), {0, 1, 2}, std::nullopt},
        {"kind 2", timed(2, 2.5), {0, 1, 2}, 2.5},
        {"kind 5 negative", timed(5, -1.0), {0, 1, 2}, std::nullopt},
        {"kind 8", timed(8, 0.125), {0, 1, 2}, 0.125},
        {"kind 3 has none", timed(3, 1.0), {0, 1, 2}, std::nullopt},
        {"kind 6 at 48000 Hz", multichannel(96000, 48000), {0, 1, 2}, 2.0},
        {"kind 6 of 0xFFFFFFFF frames, signed", multichannel(0xFFFFFFFFu, 1), {0, 1}, std::nullopt},
        {"kind 6 of 0xFFFFFFFF frames, unsigned", multichannel(0xFFFFFFFFu, 1), {2}, 4294967295.0},
        {"kind 6 without a rate", multichannel(10, 0), {0, 1, 2}, std::nullopt},
    };
    for (const Case& c : cases)
        for (std::uint32_t format : c.formats) {
            // A new bank of one item for each format, so that no case sees another's state.
            Bank bank;
            bank.formatIndex = format;
            bank.items = {c.item};
            EXPECT_EQ(bank.ItemDuration(0), c.seconds) << c.what << " in format " << format;
        }

    // A layered item with one child stands for it, for 127 steps and no further.
    Bank chain;
    // Items 0 to 127 point to the next one, item 128 has a length and item 129 points to itself.
    // Item 1 reaches 128 in 127 steps; item 0 would need 128 and gets nothing. Index 130 is one
    // past the end.
    for (std::uint32_t k = 0; k < 128; ++k)
        chain.items.push_back(Layered(k + 1));
    chain.items.push_back(timed(8, 1.0));
    chain.items.push_back(Layered(129));
    EXPECT_EQ(chain.ItemDuration(1), 1.0);
    EXPECT_EQ(chain.ItemDuration(0), std::nullopt);
    EXPECT_EQ(chain.ItemDuration(129), std::nullopt);
    EXPECT_EQ(chain.ItemDuration(130), std::nullopt);
}

TEST(AudioBankAccessors, SampleAndMultichannelSources) {
    const auto payload = std::make_shared<const std::vector<std::uint8_t>>(400, std::uint8_t{7});
    const auto file = std::make_shared<Streaming::File>("segments.bin", 1000);
    const auto streamed = std::make_shared<Streaming::File>("line.wav", 600);

    Bank bank;
    bank.residentPayload = payload;
    // Id 2 is listed twice and the first entry must win: its offset 100 plus the item's 10 gives
    // the expected 110, while the later entry starts at 0 and holds one byte.
    bank.segments = {
        {2, {nullptr, file, 100, 300}}, {1, {nullptr, file, 400, 500}}, {2, {nullptr, file, 0, 1}}};
    // The keys are in lower case but the items say LINE.WAV and Line.wav, so the lookup has to
    // ignore case.
    bank.streamedFiles = {{"line.wav", {nullptr, streamed, 0, 600}}, {"absent.wav", {}}};

    // The loop's bytes follow the intro's: 40 bytes from 110, then 60 from 150.
    Vusk::Item looped = Sample(40, 2, 22050);
    looped.sampleOffset = 10;
    looped.hasLoopRegion = true;
    looped.loopBytes = 60;
    Vusk::Item named = Sample(100, 1, 8000);
    named.namedFile = true;
    named.fileName = "LINE.WAV";
    // 500 + 100 ends exactly at the file's 600 bytes, the last offset that fits; 501 is refused
    // below.
    named.sampleOffset = 500;
    Vusk::Item vorbis = named;
    vorbis.coded = true;
    vorbis.codecId = 4;
    Vusk::Item ima = named;
    ima.coded = true;
    ima.codecId = 3;
    Vusk::Item loopOnly = Sample(0, 1, 8000);
    loopOnly.hasLoopRegion = true;
    loopOnly.loopBytes = 8;
    Vusk::Item absent = named;
    absent.fileName = "absent.wav";
    Vusk::Item pastTheFile = named;
    pastTheFile.sampleOffset = 501;
    Vusk::Item eightBit = named;
    eightBit.bitsPerSample = 8;
    Vusk::Item unknownCodec = ima;
    unknownCodec.codecId = 5;
    Vusk::Item nothing = Sample(0, 1, 8000);
    bank.items = {looped, named, vorbis, ima, loopOnly, absent, pastTheFile, eightBit, unknownCodec, nothing};

    struct Case {
        const char* what;
        std::uint64_t item;
        std::vector<std::uint32_t> formats;
        // Sources as {file or null for the payload, offset, size}; empty: no description.
        std::vector<std::tuple<const Streaming::File*, std::uint64_t, std::uint32_t>> sources;
        // The expected codecKind, which is numbered differently from the item's codecId: ids 4 and
        // 3 come out as 3 and 2. loopStart is an index into the sources, so it is 1 when an intro
        // comes first.
        std::uint32_t codec = 0;
        std::uint64_t loopStart = 0;
        bool looping = false;
    } const cases[] = {
        {"an intro and a loop in segment 2",
         0,
         {0, 1, 2},
         {{file.get(), 110, 40}, {file.get(), 150, 60}},
         0,
         1,
         true},
        {"PCM in a named file", 1, {0, 1, 2}, {{streamed.get(), 500, 100}}},
        {"Vorbis in the second format", 2, {1}, {{streamed.get(), 500, 100}}, 3},
        {"Vorbis in the others", 2, {0, 2}, {}},
        {"IMA ADPCM", 3, {0, 1, 2}, {{streamed.get(), 500, 100}}, 2},
        {"a loop alone", 4, {0, 1, 2}, {{file.get(), 100, 8}}, 0, 0, true},
        {"a named file not found", 5, {0, 1, 2}, {}},
        {"data past the file", 6, {0, 1, 2}, {}},
        {"8-bit samples", 7, {0, 1, 2}, {}},
        {"an unknown codec", 8, {0, 1, 2}, {}},
        {"no data", 9, {0, 1, 2}, {}},
        {"past the items", 10, {0, 1, 2}, {}},
    };
    for (const Case& c : cases)
        for (std::uint32_t format : c.formats) {
            SCOPED_TRACE(std::string(c.what) + " in format " + std::to_string(format));
            bank.formatIndex = format;
            const std::optional<Bank::SampleDescription> description = bank.DescribeSampleItem(c.item);
            ASSERT_EQ(description.has_value(), !c.sources.empty());
            if (!description)
                continue;
            ASSERT_EQ(description->sources.size(), c.sources.size());
            EXPECT_EQ(description->loopStartIndex, c.loopStart);
            EXPECT_EQ(description->looping, c.looping);
            for (std::size_t k = 0; k < c.sources.size(); ++k) {
                const PartSource& source = description->sources[k];
                EXPECT_EQ(source.streamFile.get(), std::get<0>(c.sources[k]));
                EXPECT_EQ(source.offset, std::get<1>(c.sources[k]));
                EXPECT_EQ(source.size, std::get<2>(c.sources[k]));
                EXPECT_EQ(source.codecKind, c.codec);
                // The index is in range here, because the case past the items has no description
                // and was skipped above.
                EXPECT_EQ(source.channels, bank.items[c.item].channels);
                EXPECT_EQ(source.sampleRate, bank.items[c.item].sampleRate);
                EXPECT_EQ(source.streamCount, 1u);
                EXPECT_EQ(source.silenceLength, 0u);
            }
        }
    // A copy shares the bytes and the file.
    const PartSource source = bank.DescribeSampleItem(1)->sources[0];
    const PartSource copy = source;
    EXPECT_EQ(copy.streamFile, source.streamFile);
    EXPECT_EQ(copy.residentData, source.residentData);

    // Multichannel items: every part over one region.
    const auto parts = [](std::size_t count, std::uint32_t channels = 2) {
        Vusk::ChannelPart part;
        part.sampleRate = 48000;
        part.bitsPerSample = 16;
        part.channels = channels;
        part.codecId = 1;
        return std::vector<Vusk::ChannelPart>(count, part);
    };
    // The location picks the place: 2 is the resident payload, 1 a segment and 0 the named file.
    // The name is set every time, so it must not decide on its own.
    const auto region = [&](std::uint32_t location, std::size_t count, std::uint32_t offset,
                            std::uint32_t size) {
        Vusk::Item item;
        item.kind = 6;
        item.location = location;
        item.multichannelFileName = "Line.wav";
        item.regionOffset = offset;
        item.regionSize = size;
        item.channelParts = parts(count);
        return item;
    };
    Vusk::Item mono = region(2, 3, 0, 400);
    mono.channelParts[1].channels = 3;
    // Part counts of 2, 4 and 8 pass, 1 and 9 do not. The first region ends at 100 + 300 = 400,
    // the payload's full size; the seventh ends at 401 and is refused.
    bank.items = {region(2, 2, 100, 300), region(1, 8, 10, 20), region(0, 4, 0, 600), region(2, 1, 0, 10),
                  region(2, 9, 0, 10),    region(2, 2, 0, 0),   region(2, 2, 1, 400), mono};
    struct Multichannel {
        std::uint64_t item;
        const Streaming::File* file;
        std::uint64_t offset;
        std::uint32_t size;
        std::size_t parts; // 0: no description
    } const multichannelCases[] = {
        {0, nullptr, 100, 300, 2}, {1, file.get(), 410, 20, 8}, {2, streamed.get(), 0, 600, 4},
        {3, nullptr, 0, 0, 0},     {4, nullptr, 0, 0, 0},       {5, nullptr, 0, 0, 0},
        {6, nullptr, 0, 0, 0},     {7, nullptr, 0, 0, 0},
    };
    // The loop above leaves the format at the last value it tried, so it is set again.
    bank.formatIndex = 1;
    for (const Multichannel& c : multichannelCases) {
        SCOPED_TRACE(c.item);
        const auto sources = bank.DescribeMultichannelItem(c.item);
        ASSERT_EQ(sources.has_value(), c.parts != 0);
        if (!sources)
            continue;
        ASSERT_EQ(sources->size(), c.parts);
        for (std::size_t k = 0; k < c.parts; ++k) {
            const PartSource& source = (*sources)[k];
            EXPECT_EQ(source.streamFile.get(), c.file);
            EXPECT_EQ(source.residentData, c.file ? nullptr : payload);
            EXPECT_EQ(source.offset, c.offset);
            EXPECT_EQ(source.size, c.size);
            // The parts share one offset and size, so streamIndex is what tells them apart.
            EXPECT_EQ(source.streamCount, c.parts);
            EXPECT_EQ(source.streamIndex, k);
        }
    }
}

} // namespace
