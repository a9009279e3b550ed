/*
 * Checks the Ogg page checksum and the decoding of Vorbis parts through PartDecoder. Tones that
 * are encoded once get wrapped into Ogg pages, placed in an in-memory PartSource and read until
 * the decoder finishes or fails. Good streams are judged by their frame count and by the strength
 * of the tone in each channel. Damaged streams take the same path and have to end in Failed. The
 * last test spreads a stream over the blocks of an interleaved part and expects the same samples
 * as from the stream alone.
 */
#include "audio/decode/OggCrc.h"
#include "audio/decode/PartDecoder.h"

#include "support/InterleavedPartWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using Engine::Audio::Assets::CodecKind;
using Engine::Audio::Assets::PartSource;
using Engine::Audio::Decode::FramesRead;
using Engine::Audio::Decode::PartDecoder;
using Engine::Audio::Decode::ReadStatus;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t Rate = 22050;

// Both tones are function statics, encoded together on the first call whatever channel count it
// asks for. A count other than 1 returns the stereo stream.
const VorbisPackets& Tone(std::uint32_t channels) {
    static const VorbisPackets mono = EncodeVorbis(Sine(11025, Rate, 440.0, 0.5), 1, Rate);
    static const VorbisPackets stereo = [] {
        const std::vector<float> left = Sine(8000, Rate, 440.0, 0.5);
        std::vector<float> frames;
        for (float s : left) {
            frames.push_back(s);
            // The right channel is the left one inverted at half strength, so a peak of 0.5 on the
            // left becomes 0.25 on the right and swapped channels show in the amplitudes.
            frames.push_back(-s * 0.5f);
        }
        return EncodeVorbis(frames, 2, Rate);
    }();
    return channels == 1 ? mono : stereo;
}

// The bytes are copied into a buffer the source shares, so the caller's vector may go away.
// Channels and rate are what the part declares and need not agree with the stream's own header;
// two of the damage cases depend on that.
PartSource VorbisPart(const std::vector<std::uint8_t>& bytes, std::uint32_t channels,
                      std::uint32_t rate = Rate) {
    PartSource source;
    source.residentData = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    source.size = static_cast<std::uint32_t>(bytes.size());
    source.codecKind = static_cast<std::uint32_t>(CodecKind::Vorbis);
    source.channels = channels;
    source.sampleRate = rate;
    return source;
}

struct VorbisFrames {
    std::vector<std::int16_t> samples;
    ReadStatus status = ReadStatus::Failed;
};

VorbisFrames DecodeVorbisFrames(PartDecoder& decoder) {
    VorbisFrames out;
    // 8192 samples hold the 4096 frames of a read for up to two channels; a part with more
    // channels needs a larger buffer.
    std::vector<std::int16_t> buffer(8192);
    // The bound keeps a decoder that never reports an end from hanging the test; after 10000 reads
    // the last status is returned as it is.
    for (int call = 0; call < 10000; ++call) {
        const FramesRead read = decoder.ReadFrames(buffer.data(), 4096);
        // Samples are taken before the status is looked at, as the read that reports the end may
        // still carry frames.
        out.samples.insert(out.samples.end(), buffer.begin(),
                           buffer.begin() +
                               static_cast<std::ptrdiff_t>(read.frames * decoder.Source().channels));
        out.status = read.status;
        if (read.status == ReadStatus::Finished || read.status == ReadStatus::Failed)
            break;
    }
    return out;
}

std::vector<float> ChannelFloats(const std::vector<std::int16_t>& samples, std::size_t channels,
                                 std::size_t channel) {
    std::vector<float> out;
    for (std::size_t i = channel; i < samples.size(); i += channels)
        out.push_back(static_cast<float>(samples[i]) / 32768.0f);
    return out;
}

TEST(OggCrc, MatchesTheFormatsChecksum) {
    const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // CRC-32/MPEG-2 without its initial value and final inversion.
    EXPECT_EQ(Engine::Audio::Decode::OggCrc(0, text, sizeof text), 0x89A1897Fu);

    // A checksum carried over pieces of any length equals the checksum of the whole.
    std::vector<std::uint8_t> page(1000);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const std::uint32_t whole = Engine::Audio::Decode::OggCrc(0, page.data(), page.size());
    for (const std::size_t piece : {1u, 3u, 8u, 13u, 64u}) {
        std::uint32_t crc = 0;
        for (std::size_t at = 0; at < page.size(); at += piece)
            crc = Engine::Audio::Decode::OggCrc(crc, page.data() + at, std::min(piece, page.size() - at));
        EXPECT_EQ(crc, whole) << piece;
    }
}

TEST(VorbisDecoder, ATonePartDecodesToItsToneAndLength) {
    for (std::uint32_t channels : {1u, 2u}) {
        const VorbisPackets& packets = Tone(channels);
        PartDecoder decoder(VorbisPart(WriteOggVorbis(packets), channels));
        const VorbisFrames decoded = DecodeVorbisFrames(decoder);
        ASSERT_EQ(decoded.status, ReadStatus::Finished) << channels;
        EXPECT_EQ(decoded.samples.size(), packets.sourceFrames * channels) << "trimmed to the end granule";
        const std::vector<float> left = ChannelFloats(decoded.samples, channels, 0);
        // Frames 2000 to 5999 lie inside both tones, the shorter of which has 8000 frames, and
        // stay clear of the start and the end.
        const std::span<const float> middle(left.data() + 2000, 4000);
        const double sourceRms = 0.5 / std::sqrt(2.0);
        // The root of two cancels out, so this compares the measured peak with 0.5. One decibel
        // either way allows about 0.446 to 0.561.
        EXPECT_NEAR(Decibels(ToneAmplitude(middle, Rate, 440.0) / std::sqrt(2.0) / sourceRms), 0.0, 1.0);
        EXPECT_LT(ToneAmplitude(middle, Rate, 880.0), 0.02);
        if (channels == 2) {
            const std::vector<float> right = ChannelFloats(decoded.samples, 2, 1);
            EXPECT_NEAR(ToneAmplitude(std::span<const float>(right.data() + 2000, 4000), Rate, 440.0), 0.25,
                        0.03);
        }
    }
}

// The first audio packet only primes the decoder, and the end page's granule trims the last packet.
TEST(VorbisDecoder, TheGranulesDecideTheFramesDelivered) {
    const VorbisPackets& packets = Tone(1);
    // With a trim of 100 the end page claims 100 frames fewer than the packets hold, and the
    // decoder has to stop there. In mono the sample count equals the frame count.
    for (std::int64_t trim : {0, 100}) {
        OggPages pages;
        pages.eosGranule = packets.totalDuration - trim;
        PartDecoder decoder(VorbisPart(WriteOggVorbis(packets, pages), 1));
        const VorbisFrames decoded = DecodeVorbisFrames(decoder);
        EXPECT_EQ(decoded.status, ReadStatus::Finished);
        EXPECT_EQ(static_cast<std::int64_t>(decoded.samples.size()), packets.totalDuration - trim);
    }
}

struct VorbisDamage {
    const char* name;
    // A function, so that the stream is built when its test runs and not when the tests are
    // registered.
    std::function<std::vector<std::uint8_t>()> bytes;
    std::uint32_t channels = 1;
    std::uint32_t rate = Rate;
};

void PrintTo(const VorbisDamage& c, std::ostream* out) {
    *out << c.name;
}

std::vector<std::uint8_t> Damaged(const std::function<void(OggPages&)>& change) {
    OggPages pages;
    change(pages);
    return WriteOggVorbis(Tone(1), pages);
}

class DamagedVorbis : public ::testing::TestWithParam<VorbisDamage> {};

TEST_P(DamagedVorbis, FailsTheDecoderForGood) {
    PartDecoder decoder(VorbisPart(GetParam().bytes(), GetParam().channels, GetParam().rate));
    EXPECT_EQ(DecodeVorbisFrames(decoder).status, ReadStatus::Failed);
    // The second read checks that the failure sticks. Eight samples suffice for four frames of two
    // channels, which the OtherChannelCount case declares.
    std::int16_t buffer[8];
    EXPECT_EQ(decoder.ReadFrames(buffer, 4).status, ReadStatus::Failed);
}

// Two cases use an unaltered mono stream whose part declares something else: two channels, or
// 44100 Hz against the stream's 22050. In the last case all bytes are the same, so the OggS mark
// that opens a page cannot occur.
INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedVorbis,
    ::testing::Values(
        VorbisDamage{"WrongChecksum", [] { return Damaged([](OggPages& p) { p.badChecksumPage = 3; }); }},
        VorbisDamage{"SecondBeginPage", [] { return Damaged([](OggPages& p) { p.extraBeginPage = 2; }); }},
        VorbisDamage{"SkippedSequence",
                     [] { return Damaged([](OggPages& p) { p.skippedSequencePage = 4; }); }},
        VorbisDamage{"ChangedSerial", [] { return Damaged([](OggPages& p) { p.changedSerialPage = 1; }); }},
        VorbisDamage{"PageAfterTheEnd", [] { return Damaged([](OggPages& p) { p.pageAfterEnd = true; }); }},
        VorbisDamage{"OtherChannelCount", [] { return WriteOggVorbis(Tone(1)); }, 2},
        VorbisDamage{"OtherRate", [] { return WriteOggVorbis(Tone(1)); }, 1, 44100},
        VorbisDamage{"Truncated",
                     [] {
                         std::vector<std::uint8_t> bytes = WriteOggVorbis(Tone(1));
                         // An Ogg page header alone takes at least 27 bytes, so dropping 10 cuts
                         // into the last page.
                         bytes.resize(bytes.size() - 10);
                         return bytes;
                     }},
        VorbisDamage{"PacketOver4MiB",
                     [] {
                         const VorbisPackets& tone = Tone(1);
                         std::vector<std::uint8_t> out;
                         std::uint32_t sequence = 0;
                         AppendOggPages(out, {{tone.headers[0]}, 0}, 7, sequence, 2);
                         AppendOggPages(out, {{tone.headers[1], tone.headers[2]}, 0}, 7, sequence, 0);
                         // 4194305 is 4 MiB plus one byte. The tone's real headers come first, so
                         // the oversized packet is met where audio is expected.
                         AppendOggPages(out, {{std::vector<std::uint8_t>(4194305, 0)}, 0}, 7, sequence, 4);
                         return out;
                     }},
        VorbisDamage{"NotOgg", [] { return std::vector<std::uint8_t>(200, 0x4F); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VorbisDecoder, AnInterleavedStreamDecodesLikeItsOwnPart) {
    const std::vector<std::uint8_t> ogg = WriteOggVorbis(Tone(1));
    InterleavedPart part;
    part.setups = {{}, {}};
    // The stream is cut every 3000 bytes without regard to its Ogg pages, so a page may run across
    // two blocks. The last block takes what is left.
    for (std::size_t at = 0; at < ogg.size(); at += 3000)
        part.blocks.push_back({{9, 9, 9},
                               std::vector<std::uint8_t>(ogg.begin() + static_cast<std::ptrdiff_t>(at),
                                                         ogg.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                           at + 3000, ogg.size())))});
    PartSource source = VorbisPart(WriteInterleavedPart(part).bytes, 1);
    source.streamCount = 2;
    source.streamIndex = 1;
    PartDecoder interleaved(source);
    PartDecoder alone(VorbisPart(ogg, 1));
    const VorbisFrames decoded = DecodeVorbisFrames(interleaved);
    EXPECT_EQ(decoded.status, ReadStatus::Finished);
    EXPECT_EQ(decoded.samples, DecodeVorbisFrames(alone).samples);
}

} // namespace
