/*
 * Checks that a decoder turns a part's bytes into 16-bit frames for PCM, silence, IMA and 4/6-bit
 * ADPCM data, whether the bytes are resident, streamed from a file or interleaved with another
 * stream. The helpers build a source, pull frames in reads of a chosen size and collect the
 * samples with the last status. Expected samples come from the input, from the encoder's
 * reconstruction, or from decoding the same bytes one frame at a time. Frames can arrive together
 * with Finished or Failed, so the helpers append them before they look at the status.
 */
#include "audio/decode/PartDecoder.h"

#include "support/AdpcmPartWriter.h"
#include "support/ByteWriter.h"
#include "support/ImaPartWriter.h"
#include "support/InterleavedPartWriter.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using Engine::Audio::Assets::CodecKind;
using Engine::Audio::Assets::PartSource;
using Engine::Audio::Decode::FramesRead;
using Engine::Audio::Decode::PartDecoder;
using Engine::Audio::Decode::ReadStatus;
using namespace Karnwick::Testing;

namespace {

// Describes bytes in memory as a part with a single stream. Tests for interleaved parts set the
// stream count and index afterwards, and the rate is just a value the decoder accepts.
PartSource ResidentPart(const std::vector<std::uint8_t>& bytes, CodecKind kind, std::uint32_t channels) {
    PartSource source;
    source.residentData = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    source.size = static_cast<std::uint32_t>(bytes.size());
    source.codecKind = static_cast<std::uint32_t>(kind);
    source.channels = channels;
    source.sampleRate = 22050;
    return source;
}

std::vector<std::uint8_t> PcmBytes(const std::vector<std::int16_t>& samples) {
    ByteWriter out;
    for (std::int16_t s : samples)
        out.I16(s);
    return out.Take();
}

// Starts as Failed, so a result that was never filled in cannot pass for a finished one.
struct PartFrames {
    std::vector<std::int16_t> samples;
    ReadStatus status = ReadStatus::Failed;
    int calls = 0;
};

// Reads until the decoder finishes or fails, in reads of the given frame count.
PartFrames DecodePartFrames(PartDecoder& decoder, std::uint32_t framesPerRead = 7) {
    PartFrames out;
    // Room for two channels whatever the part has; only frames times channels samples are taken
    // from it.
    std::vector<std::int16_t> buffer(std::size_t{framesPerRead} * 2);
    const std::uint32_t channels = decoder.Source().channels;
    // The limit ends the loop for a decoder that keeps reporting progress or waiting. The status
    // is then neither Finished nor Failed, and the caller's check fails instead of the test
    // hanging.
    while (out.calls++ < 100000) {
        const FramesRead read = decoder.ReadFrames(buffer.data(), framesPerRead);
        out.samples.insert(out.samples.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(read.frames * channels));
        out.status = read.status;
        if (read.status == ReadStatus::Finished || read.status == ReadStatus::Failed)
            break;
    }
    return out;
}

TEST(PartDecoder, PcmPartsReadTheirFramesAndEndWithTheLastCall) {
    // A stereo part of two frames read with room for ten: both frames and the end in one call.
    PartDecoder stereo(ResidentPart(PcmBytes({1, -2, 300, -400}), CodecKind::Pcm16, 2));
    std::int16_t buffer[20] = {};
    const FramesRead read = stereo.ReadFrames(buffer, 10);
    EXPECT_EQ(read.status, ReadStatus::Finished);
    ASSERT_EQ(read.frames, 2u);
    EXPECT_EQ(std::vector<std::int16_t>(buffer, buffer + 4), (std::vector<std::int16_t>{1, -2, 300, -400}));

    // Binding the same part again restarts it.
    stereo.BindSource(stereo.Source());
    EXPECT_EQ(DecodePartFrames(stereo, 1).samples.size(), 4u);

    // A size that is not whole frames fails on the first read, and stays failed.
    std::vector<std::uint8_t> odd = PcmBytes({1, 2, 3});
    PartDecoder broken(ResidentPart(odd, CodecKind::Pcm16, 2));
    EXPECT_EQ(broken.ReadFrames(buffer, 10).status, ReadStatus::Failed);
    // The second call repeats the first to show that the failure is kept and the part is not tried
    // again.
    EXPECT_EQ(broken.ReadFrames(buffer, 10).status, ReadStatus::Failed);
}

TEST(PartDecoder, SilenceGivesItsLengthInZeros) {
    PartSource silence;
    silence.codecKind = static_cast<std::uint32_t>(CodecKind::Silence);
    silence.channels = 2;
    silence.sampleRate = 48000;
    // The length counts frames, not samples: 1000 frames in stereo are the 2000 zeros checked
    // below.
    silence.silenceLength = 1000;
    PartDecoder decoder(silence);
    // Filled with 5 so that the zeros must have been written by the decoder.
    std::vector<std::int16_t> buffer(8192, 5);
    const FramesRead read = decoder.ReadFrames(buffer.data(), 4096);
    EXPECT_EQ(read.status, ReadStatus::Finished);
    EXPECT_EQ(read.frames, 1000u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 2000, [](std::int16_t s) { return s == 0; }));

    TempFolder folder;
    // A silent part must not carry data. Everything else in the source is unchanged, so the file
    // alone causes the failure.
    silence.streamFile = std::make_shared<Engine::Audio::Streaming::File>(folder.Write("x.sbf", "abcd"), 4);
    decoder.BindSource(silence);
    EXPECT_EQ(decoder.ReadFrames(buffer.data(), 4096).status, ReadStatus::Failed);
}

struct InvalidPartCase {
    const char* name;
    std::function<void(PartSource&)> change;
};

void PrintTo(const InvalidPartCase& c, std::ostream* out) {
    *out << c.name;
}

class InvalidParts : public ::testing::TestWithParam<InvalidPartCase> {};

TEST_P(InvalidParts, FailTheirDecoder) {
    // The starting part is four mono samples, 8 bytes. Each case changes one field of it, so a
    // failure points to that field.
    PartSource source = ResidentPart(PcmBytes({1, 2, 3, 4}), CodecKind::Pcm16, 1);
    GetParam().change(source);
    PartDecoder decoder(source);
    std::int16_t buffer[16];
    EXPECT_EQ(decoder.ReadFrames(buffer, 8).status, ReadStatus::Failed);
}

// RangeOutsideItsData leaves the size at 8 and moves the offset to 2, so the range would end at
// byte 10 of 8.
INSTANTIATE_TEST_SUITE_P(
    Tables, InvalidParts,
    ::testing::Values(InvalidPartCase{"ThreeChannels", [](PartSource& s) { s.channels = 3; }},
                      InvalidPartCase{"NoRate", [](PartSource& s) { s.sampleRate = 0; }},
                      InvalidPartCase{"StreamIndexOutside", [](PartSource& s) { s.streamIndex = 1; }},
                      InvalidPartCase{"NineStreams", [](PartSource& s) { s.streamCount = 9; }},
                      InvalidPartCase{"RangeOutsideItsData", [](PartSource& s) { s.offset = 2; }},
                      InvalidPartCase{"EmptyRange", [](PartSource& s) { s.size = 0; }},
                      InvalidPartCase{"NoData", [](PartSource& s) { s.residentData.reset(); }},
                      InvalidPartCase{"SilenceLengthOnData", [](PartSource& s) { s.silenceLength = 5; }},
                      InvalidPartCase{"UnknownCodec", [](PartSource& s) { s.codecKind = 9; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PartDecoder, ImaPartsEndWithTheirStoredFinalSample) {
    std::vector<std::int16_t> signal;
    for (int i = 0; i < 60; ++i)
        signal.push_back(static_cast<std::int16_t>(i * 300 - 9000));
    // The encoder starts from the same predictor and step index that go into the part's header
    // below. The decoder would drift away from the reconstruction if the two differed.
    const ImaEncoding encoded = EncodeIma(signal, 1, {100, 0}, {20, 0});
    ImaPart part;
    part.predictor = {100, 0};
    part.stepIndex = {20, 0};
    part.finalSampleFlag = 1;
    part.finalSample = -4321;
    part.rawFrames = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    part.data = encoded.data;
    PartDecoder decoder(ResidentPart(WriteImaPart(part), CodecKind::ImaAdpcm, 1));
    const PartFrames decoded = DecodePartFrames(decoder);
    EXPECT_EQ(decoded.status, ReadStatus::Finished);
    // Ten raw frames come first, then two samples per data byte, then the stored final one. Sixty
    // mono samples of 4 bits are 30 bytes, so the total is 10 + 60 + 1 = 71.
    ASSERT_EQ(decoded.samples.size(), 10 + 2 * encoded.data.size() + 1);
    EXPECT_EQ(std::vector<std::int16_t>(decoded.samples.begin(), decoded.samples.begin() + 10),
              part.rawFrames);
    // Compared with the encoder's reconstruction and not with the signal, because IMA coding loses
    // precision.
    EXPECT_EQ(std::vector<std::int16_t>(decoded.samples.begin() + 10, decoded.samples.end() - 1),
              encoded.reconstruction);
    EXPECT_EQ(decoded.samples.back(), -4321);

    // Stereo parts may not store a final sample.
    part.channels = 2;
    part.data.push_back(0x11);
    PartDecoder stereo(ResidentPart(WriteImaPart(part), CodecKind::ImaAdpcm, 2));
    EXPECT_EQ(DecodePartFrames(stereo).status, ReadStatus::Failed);
}

// A small mono part of 10 + 10 + 4 = 24 codes. With two blocks per group, the third block opens a
// second group and is also shorter than the others.
AdpcmPart SixBitPart() {
    AdpcmPart part;
    part.codingMode = 3;
    part.bitsPerCode = 6;
    part.codesPerBlock = 10;
    part.blocksPerGroup = 2;
    AdpcmChannelHeader header;
    // The value matters to the frame count: with no initial samples, the part gives exactly one
    // frame per code.
    header.zeroHistory1 = 1000000000; // no initial samples
    part.channelHeaders = {header};
    part.blocks = {
        {40, 40, 31, 31, 20, 20, 31, 31, 31, 31}, {33, 29, 31, 31, 31, 31, 31, 31, 31, 31}, {40, 31, 31, 31}};
    return part;
}

TEST(PartDecoder, AdpcmPartsDecodeEveryBlockAcrossGroups) {
    const AdpcmPartBuild built = WriteAdpcmPart(SixBitPart());
    PartDecoder decoder(ResidentPart(built.bytes, CodecKind::Adpcm46, 1));
    // Reads of 3 frames do not divide a block of 10, so reads cross from block to block and from
    // the first group into the second.
    const PartFrames decoded = DecodePartFrames(decoder, 3);
    EXPECT_EQ(decoded.status, ReadStatus::Finished);
    ASSERT_EQ(decoded.samples.size(), 24u);

    // The same codes decoded block by block, the group headers skipped.
    using Engine::Audio::Decode::AdpcmDecoder;
    AdpcmDecoder reference;
    const auto header = AdpcmDecoder::ParseHeader(built.bytes.data(), built.bytes.size(), 1);
    // The channel headers start 56 bytes into the part and take 52 bytes for each channel.
    ASSERT_TRUE(reference.InitChannels(header, built.bytes.data() + 56, 52));
    std::vector<std::int16_t> expected;
    for (std::uint32_t block = 0; block < 3; ++block)
        for (std::uint32_t frame = 0; frame < (block < 2 ? 10u : 4u); ++frame) {
            std::int16_t sample = 0;
            // Codes are addressed by a 32-bit word and a bit within it. Frame 5 starts at bit 30
            // of the first word and runs on into the second, while frame 6 starts at bit 36, which
            // is 4 bytes further and bit 4.
            const std::uint32_t bit = frame * 6;
            ASSERT_TRUE(reference.DecodeFrame(built.bytes.data() + built.blockOffsets[block] + bit / 32 * 4,
                                              8, bit % 32, &sample, 1));
            expected.push_back(sample);
        }
    EXPECT_EQ(decoded.samples, expected);
    // Two decoders that both gave silence would agree above, so one sample is required to be
    // different from zero.
    EXPECT_NE(decoded.samples[0], 0);

    // A size other than the header's fails.
    std::vector<std::uint8_t> longer = built.bytes;
    longer.push_back(0);
    PartDecoder tooLong(ResidentPart(longer, CodecKind::Adpcm46, 1));
    EXPECT_EQ(DecodePartFrames(tooLong).status, ReadStatus::Failed);
}

TEST(PartDecoder, AnInvalidAdpcmCodeFailsThePartWithTheFramesBeforeIt) {
    AdpcmPart part = SixBitPart();
    // Puts the code 63 third in the second block. The 10 frames of the first block and the 2
    // before it are still good, hence the 12 frames expected with the failure.
    part.blocks[1][2] = 63;
    PartDecoder decoder(ResidentPart(WriteAdpcmPart(part).bytes, CodecKind::Adpcm46, 1));
    std::int16_t buffer[64];
    const FramesRead read = decoder.ReadFrames(buffer, 64);
    EXPECT_EQ(read.status, ReadStatus::Failed);
    EXPECT_EQ(read.frames, 12u);
}

// The frames of a 4/6-bit part decoded frame by frame from its blocks, as the format lays them out.
std::vector<std::int16_t> AdpcmFramesOneByOne(const AdpcmPartBuild& built, std::uint32_t channels) {
    using Engine::Audio::Decode::AdpcmDecoder;
    AdpcmDecoder decoder;
    const auto header = AdpcmDecoder::ParseHeader(built.bytes.data(), built.bytes.size(), channels);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(decoder.InitChannels(header, built.bytes.data() + 56, 52 * channels));
    const std::uint32_t frameBits = (header.sixBit ? 6 : 4) * channels;
    const std::uint32_t framesPerBlock = header.codesPerBlock / channels;
    std::vector<std::int16_t> frames;
    // Frames go strictly in order, because an ADPCM frame is predicted from those before it.
    for (std::uint64_t n = 0; n < header.totalFrames; ++n) {
        // Finds the frame's place inside its block. With 6-bit stereo and 320 codes per block, a
        // block has 160 frames of 12 bits, so frame 163 is frame 3 of block 1, at bit 36: 4 bytes
        // into the block and bit 4 of that word.
        const std::uint64_t bit = n % framesPerBlock * frameBits;
        const std::size_t at =
            AdpcmDecoder::BlockOffset(header, static_cast<std::uint32_t>(n / framesPerBlock)) + bit / 32 * 4;
        std::array<std::int16_t, 2> frame{};
        EXPECT_TRUE(decoder.DecodeFrame(built.bytes.data() + at, built.bytes.size() - at,
                                        static_cast<std::uint32_t>(bit % 32), frame.data(), 2));
        // The array has room for two channels, and a mono part keeps only the first.
        frames.insert(frames.end(), frame.begin(), frame.begin() + channels);
    }
    return frames;
}

// Builds a part whose blocks are full except the last, which gets lastCodes codes. Codes count
// samples over both channels, so 64 codes in stereo are 32 frames.
AdpcmPart RandomAdpcmPart(std::uint32_t channels, bool sixBit, std::uint32_t codesPerBlock,
                          std::size_t blocks, std::uint32_t lastCodes) {
    AdpcmPart part;
    part.channels = channels;
    part.bitsPerCode = sixBit ? 6 : 4;
    part.codingMode = sixBit ? 3 : 1;
    part.codesPerBlock = codesPerBlock;
    part.blocksPerGroup = 2;
    part.channelHeaders.assign(channels, AdpcmChannelHeader{});
    // The seed depends only on the arguments, so a failing case gives the same part on the next
    // run.
    std::mt19937 random(channels * 7 + codesPerBlock);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::vector<std::uint32_t> codes(b + 1 == blocks ? lastCodes : codesPerBlock);
        // The highest code is left out: 6-bit codes go from 0 to 62 and 4-bit codes from 0 to 14.
        // A 63 would fail the part, as the test with the invalid code shows.
        for (std::uint32_t& code : codes)
            code = random() % (sixBit ? 63 : 15);
        part.blocks.push_back(std::move(codes));
    }
    return part;
}

// The build function returns the part's bytes and fills in the samples they must decode to, so one
// test body can serve the different codecs.
struct RunPartCase {
    const char* name;
    std::function<std::vector<std::uint8_t>(std::vector<std::int16_t>& expected)> build;
    CodecKind kind;
    std::uint32_t channels;
};

void PrintTo(const RunPartCase& c, std::ostream* out) {
    *out << c.name;
}

// Makes the expected samples in the order the decoder gives them: raw frames, decoded data, then
// the final sample if there is one. That is 10 + 1202 + 1 = 1213 frames in mono and 10 + 601 = 611
// in stereo.
std::vector<std::uint8_t> ImaRunPart(std::uint32_t channels, std::vector<std::int16_t>& expected) {
    std::vector<std::int16_t> signal(1202);
    std::mt19937 random(channels);
    // A saw of 97 steps with noise on top. Its values stay between -28000 and 31599, so the cast
    // to 16 bits does not wrap.
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<std::int16_t>(static_cast<int>(i % 97) * 600 - 28000 +
                                              static_cast<int>(random() % 2000));
    ImaPart part;
    part.channels = channels;
    part.predictor = {-300, 700};
    part.stepIndex = {30, 5};
    // Only the mono part stores a final sample; a stereo part with one is refused.
    part.finalSampleFlag = channels == 1 ? 1 : 0;
    part.finalSample = -4321;
    part.rawFrames.resize(10 * channels);
    for (std::size_t i = 0; i < part.rawFrames.size(); ++i)
        part.rawFrames[i] = static_cast<std::int16_t>(i * 3 + 1);
    const ImaEncoding encoded = EncodeIma(signal, channels, part.predictor, part.stepIndex);
    part.data = encoded.data;
    expected = part.rawFrames;
    expected.insert(expected.end(), encoded.reconstruction.begin(), encoded.reconstruction.end());
    if (part.finalSampleFlag)
        expected.push_back(part.finalSample);
    return WriteImaPart(part);
}

std::vector<std::uint8_t> AdpcmRunPart(AdpcmPart part, std::vector<std::int16_t>& expected) {
    const AdpcmPartBuild built = WriteAdpcmPart(part);
    // The expectation decodes the written bytes frame by frame, so the comparison sets reads of
    // many frames against single ones.
    expected = AdpcmFramesOneByOne(built, part.channels);
    return built.bytes;
}

class RunParts : public ::testing::TestWithParam<RunPartCase> {};

// Reads of any size give the frames of the format in order, as whole reads do.
TEST_P(RunParts, GiveTheSameFramesInReadsOfAnySize) {
    const RunPartCase& c = GetParam();
    std::vector<std::int16_t> expected;
    const std::vector<std::uint8_t> bytes = c.build(expected);
    // Without this, a build that gave nothing could be matched by a decoder that gave nothing.
    ASSERT_FALSE(expected.empty());

    PartDecoder whole(ResidentPart(bytes, c.kind, c.channels));
    const PartFrames wholeFrames = DecodePartFrames(whole, PartDecoder::MaxFramesPerRead);
    EXPECT_EQ(wholeFrames.status, ReadStatus::Finished);
    EXPECT_EQ(wholeFrames.samples, expected);

    PartDecoder pieces(ResidentPart(bytes, c.kind, c.channels));
    std::mt19937 random(3);
    std::vector<std::int16_t> decoded;
    std::vector<std::int16_t> buffer(2 * 700);
    FramesRead read;
    do {
        // Asks for 1 to 700 frames, a different number on most calls, so reads start and stop at
        // arbitrary places in raw frames, blocks and groups. The fixed seed keeps the sequence the
        // same on each run.
        read = pieces.ReadFrames(buffer.data(), 1 + random() % 700);
        decoded.insert(decoded.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(read.frames * c.channels));
    } while (read.status == ReadStatus::Delivered);
    EXPECT_EQ(read.status, ReadStatus::Finished);
    EXPECT_EQ(decoded, expected);
}

// The sizes leave the last ADPCM block shorter than the rest, for example 88 codes after four
// blocks of 200, so the end of a part is reached in the middle of a block's length.
INSTANTIATE_TEST_SUITE_P(
    Tables, RunParts,
    ::testing::Values(
        RunPartCase{"ImaMonoWithItsFinalSample", [](auto& e) { return ImaRunPart(1, e); },
                    CodecKind::ImaAdpcm, 1},
        RunPartCase{"ImaStereo", [](auto& e) { return ImaRunPart(2, e); }, CodecKind::ImaAdpcm, 2},
        RunPartCase{"FourBitMonoWithInitialSamples",
                    [](auto& e) {
                        AdpcmPart part = RandomAdpcmPart(1, false, 200, 5, 88);
                        part.channelHeaders[0].zeroHistory1 = 1234;
                        return AdpcmRunPart(part, e);
                    },
                    CodecKind::Adpcm46, 1},
        RunPartCase{"FourBitMidSide",
                    [](auto& e) {
                        AdpcmPart part = RandomAdpcmPart(2, false, 200, 5, 64);
                        part.stereoMode = 1;
                        // The two channel headers are given different values, so a decoder that
                        // used one channel's settings for both would not match.
                        part.channelHeaders[0].zeroHistory1 = 1000000000;
                        part.channelHeaders[1].stepScale = 100000;
                        part.channelHeaders[1].a1 = 30000;
                        part.channelHeaders[1].b = {-32768, 32767, 9, -9};
                        return AdpcmRunPart(part, e);
                    },
                    CodecKind::Adpcm46, 2},
        RunPartCase{"SixBitStereo",
                    [](auto& e) { return AdpcmRunPart(RandomAdpcmPart(2, true, 320, 4, 64), e); },
                    CodecKind::Adpcm46, 2},
        RunPartCase{"PcmStereo",
                    [](auto& e) {
                        // The values go past the 16-bit range and wrap, which is harmless here
                        // because the same samples are both written and expected.
                        for (int i = 0; i < 3001 * 2; ++i)
                            e.push_back(static_cast<std::int16_t>(i * 37 - 30000));
                        return PcmBytes(e);
                    },
                    CodecKind::Pcm16, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Parts that interleave streams: each decoder reads its own stream.
TEST(PartDecoder, InterleavedStreamsDecodeAsTheirOwnParts) {
    const std::vector<std::uint8_t> adpcm = WriteAdpcmPart(SixBitPart()).bytes;
    const std::vector<std::uint8_t> pcm = PcmBytes({7, 8, 9, 10, 11, 12});
    InterleavedPart part;
    part.setups = {{}, {}};
    // Both ends are cut to the size of the data, so a stream that has run out gets empty chunks
    // while the other one goes on.
    const auto piece = [](const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
        return std::vector<std::uint8_t>(
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())));
    };
    // Each block carries 50 bytes of the first stream and 5 of the second. The 12 PCM bytes go out
    // as 5, 5 and 2, so a 2-byte sample is split between blocks. The ADPCM headers alone take 56 +
    // 52 = 108 bytes, enough for the three blocks this needs.
    for (std::size_t at = 0; at < adpcm.size(); at += 50)
        part.blocks.push_back({piece(adpcm, at, at + 50), piece(pcm, at / 10, at / 10 + 5)});
    const std::vector<std::uint8_t> bytes = WriteInterleavedPart(part).bytes;

    PartSource first = ResidentPart(bytes, CodecKind::Adpcm46, 1);
    first.streamCount = 2;
    PartDecoder adpcmDecoder(first);
    // The same ADPCM bytes as a part of their own serve as the reference for the interleaved
    // stream.
    PartDecoder alone(ResidentPart(adpcm, CodecKind::Adpcm46, 1));
    const PartFrames through = DecodePartFrames(adpcmDecoder);
    EXPECT_EQ(through.status, ReadStatus::Finished);
    EXPECT_EQ(through.samples, DecodePartFrames(alone).samples);

    PartSource second = ResidentPart(bytes, CodecKind::Pcm16, 1);
    second.streamCount = 2;
    // The bytes are the same as before; the index and the codec are what select and interpret the
    // second stream.
    second.streamIndex = 1;
    PartDecoder pcmDecoder(second);
    const PartFrames pcmFrames = DecodePartFrames(pcmDecoder, 4);
    EXPECT_EQ(pcmFrames.status, ReadStatus::Finished);
    EXPECT_EQ(pcmFrames.samples, (std::vector<std::int16_t>{7, 8, 9, 10, 11, 12}));
}

TEST(PartDecoder, AnInterleavedAdpcmStreamMustEndWhereItsHeaderSays) {
    std::vector<std::uint8_t> adpcm = WriteAdpcmPart(SixBitPart()).bytes;
    // One byte more than the ADPCM header accounts for. The stream lies wholly in the setup area,
    // and its chunk in the only block is empty.
    adpcm.push_back(0x55);
    InterleavedPart part;
    part.setups = {adpcm, {}};
    part.blocks = {{{}, {1, 2}}};
    PartSource source = ResidentPart(WriteInterleavedPart(part).bytes, CodecKind::Adpcm46, 1);
    source.streamCount = 2;
    PartDecoder decoder(source);
    const PartFrames decoded = DecodePartFrames(decoder);
    EXPECT_EQ(decoded.status, ReadStatus::Failed);
    // The frames before the excess are still delivered, all 24 of them, and the failure comes at
    // the end of the stream.
    EXPECT_EQ(decoded.samples.size(), 24u);
}

// Reads a streamed part until it finishes or fails while its chunks come in; false when it takes too long.
bool DecodeStreamedFrames(PartDecoder& decoder, std::uint32_t framesPerRead, PartFrames& decoded) {
    const std::uint32_t channels = decoder.Source().channels;
    std::vector<std::int16_t> buffer(std::size_t{framesPerRead} * channels);
    return WaitUntil([&] {
        const FramesRead read = decoder.ReadFrames(buffer.data(), framesPerRead);
        decoded.samples.insert(decoded.samples.end(), buffer.begin(),
                               buffer.begin() + static_cast<std::ptrdiff_t>(read.frames * channels));
        decoded.status = read.status;
        return read.status == ReadStatus::Finished || read.status == ReadStatus::Failed;
    });
}

// A streamed part reads through the stream reader: reads report waiting until its chunks are in, and go
// on from the same frame.
TEST(PartDecoderThreaded, AStreamedPcmPartReadsThroughTheStreamReader) {
    TempFolder folder;
    StreamReaderScope scope;
    // 40000 samples are 20000 stereo frames and 80000 bytes, more than two chunks of 32 KiB, so
    // the data cannot arrive in one piece.
    std::vector<std::int16_t> samples(40000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i * 7);
    // The 13 bytes in front put the part at an odd offset, so its samples are not aligned to 2
    // bytes in the file.
    std::vector<std::uint8_t> file(13, 0xEE);
    const std::vector<std::uint8_t> pcm = PcmBytes(samples);
    file.insert(file.end(), pcm.begin(), pcm.end());
    PartSource source;
    source.streamFile =
        std::make_shared<Engine::Audio::Streaming::File>(folder.Write("bank.sbf", file), file.size());
    source.offset = 13;
    source.size = static_cast<std::uint32_t>(pcm.size());
    source.codecKind = 0;
    source.channels = 2;
    source.sampleRate = 44100;
    PartDecoder decoder(source);
    PartFrames decoded;
    ASSERT_TRUE(DecodeStreamedFrames(decoder, 4096, decoded));
    EXPECT_EQ(decoded.status, ReadStatus::Finished);
    EXPECT_EQ(decoded.samples, samples);
}

// Blocks of an odd size put frames across the 32 KiB chunk boundaries of a streamed part: it decodes as
// its resident copy does.
TEST(PartDecoderThreaded, AStreamedAdpcmPartDecodesAsItsResidentCopy) {
    TempFolder folder;
    StreamReaderScope scope;
    // A full block of 1000 codes at 4 bits is 500 bytes, which does not divide 32768. The 139 full
    // blocks and the short last one give 69600 bytes before any headers.
    const std::vector<std::uint8_t> bytes = WriteAdpcmPart(RandomAdpcmPart(1, false, 1000, 140, 200)).bytes;
    // Guards the purpose of the test: with more than 65536 bytes the part crosses at least two
    // chunk boundaries.
    ASSERT_GT(bytes.size(), 2u * 32768u);
    PartDecoder resident(ResidentPart(bytes, CodecKind::Adpcm46, 1));
    const PartFrames expected = DecodePartFrames(resident, PartDecoder::MaxFramesPerRead);
    ASSERT_EQ(expected.status, ReadStatus::Finished);

    PartSource source = ResidentPart(bytes, CodecKind::Adpcm46, 1);
    // With the resident data dropped, the file is the only place left for the bytes to come from.
    // The rest of the description stays the same as for the resident decoder.
    source.residentData.reset();
    source.streamFile =
        std::make_shared<Engine::Audio::Streaming::File>(folder.Write("bank.sbf", bytes), bytes.size());
    PartDecoder decoder(source);
    PartFrames decoded;
    ASSERT_TRUE(DecodeStreamedFrames(decoder, 1000, decoded));
    EXPECT_EQ(decoded.status, ReadStatus::Finished);
    EXPECT_EQ(decoded.samples, expected.samples);
}

} // namespace
