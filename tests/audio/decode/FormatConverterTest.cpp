/*
 * Tests turning a part's decoded samples into float frames at another rate and channel count.
 * PcmPart builds an in-memory part, a PartDecoder reads it, and ConvertAll pulls frames through a
 * FormatConverter until the input ends, then drains what the resampler still holds. Draining comes
 * last, because the converter takes no more input afterwards.
 */
#include "audio/decode/FormatConverter.h"

#include "support/ByteWriter.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

using Engine::Audio::Assets::CodecKind;
using Engine::Audio::Assets::PartSource;
using Engine::Audio::Decode::Converted;
using Engine::Audio::Decode::FormatConverter;
using Engine::Audio::Decode::PartDecoder;
using Engine::Audio::Decode::ReadStatus;

namespace {

// Samples are interleaved, so their number should be a multiple of the channel count. The data is
// resident, so decoding needs no stream reader.
PartSource PcmPart(const std::vector<std::int16_t>& samples, std::uint32_t channels, std::uint32_t rate) {
    Karnwick::Testing::ByteWriter out;
    for (std::int16_t s : samples)
        out.I16(s);
    PartSource source;
    source.residentData = std::make_shared<const std::vector<std::uint8_t>>(out.Take());
    source.size = static_cast<std::uint32_t>(source.residentData->size());
    source.codecKind = static_cast<std::uint32_t>(CodecKind::Pcm16);
    source.channels = channels;
    source.sampleRate = rate;
    return source;
}

// Converts the whole part, then drains; the frames produced and the last status.
std::vector<float> ConvertAll(FormatConverter& converter, PartDecoder& decoder, std::uint32_t channels,
                              float gain) {
    std::vector<float> out;
    std::vector<float> buffer(8192);
    // Capacity is counted in frames, not floats: 8192 floats hold 4096 stereo frames.
    const std::uint32_t capacity = static_cast<std::uint32_t>(buffer.size() / channels);
    // The limit on calls turns a converter that never finishes into a failed test instead of a
    // hang.
    for (int call = 0; call < 1000; ++call) {
        const Converted c =
            converter.ConvertDecoded(decoder, decoder.Source().channels, gain, buffer.data(), capacity);
        out.insert(out.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(c.frames * channels));
        EXPECT_NE(c.status, ReadStatus::Failed);
        if (c.status != ReadStatus::Delivered)
            break;
    }
    // Small steps of 100 frames make a longer tail come out over several calls. Stopping before
    // Finished would lose its end.
    for (int call = 0; call < 1000; ++call) {
        const Converted c = converter.Drain(buffer.data(), 100);
        out.insert(out.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(c.frames * channels));
        if (c.status == ReadStatus::Finished)
            break;
    }
    return out;
}

TEST(FormatConverter, ADrainedPartHasExactlyItsResampledLength) {
    std::vector<std::int16_t> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(static_cast<double>(i) * 0.1));
    PartDecoder decoder(PcmPart(samples, 1, 22050));
    FormatConverter converter(22050, 2, 48000);
    const std::vector<float> out = ConvertAll(converter, decoder, 2, 1.0f);
    // 1000 * 48000 / 22050 is about 2176.9, which gives 2177 frames of two floats each.
    EXPECT_EQ(out.size(), 2177u * 2);
    EXPECT_EQ(converter.FramesFed(), 1000u);
    EXPECT_EQ(converter.FramesProduced(), 2177u);
    for (std::size_t i = 0; i < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << "a mono part is copied to both channels";
    float buffer[64];
    EXPECT_EQ(converter.ConvertDecoded(decoder, 1, 1.0f, buffer, 32).status, ReadStatus::Failed)
        << "no input after the drain";
}

TEST(FormatConverter, MixesChannelsWithTheGain) {
    PartDecoder stereo(PcmPart({16384, -8192, 4096, 4096}, 2, 48000));
    FormatConverter toMono(48000, 1, 48000);
    const std::vector<float> mono = ConvertAll(toMono, stereo, 1, 0.5f);
    ASSERT_EQ(mono.size(), 2u);
    // 16384 and -8192 become 0.5 and -0.25. Their average is 0.125, and the gain of 0.5 makes it
    // 0.0625.
    EXPECT_FLOAT_EQ(mono[0], (0.5f - 0.25f) * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(mono[1], 0.125f * 0.5f);

    // The first decoder has been read to its end, so the second conversion needs a new one.
    PartDecoder again(PcmPart({16384, -8192}, 2, 48000));
    FormatConverter toStereo(48000, 2, 48000);
    // With equal rates the values come through exactly: 0.5 and -0.25 doubled are 1.0 and -0.5, so
    // no tolerance is needed.
    EXPECT_EQ(ConvertAll(toStereo, again, 2, 2.0f), (std::vector<float>{1.0f, -0.5f}));
}

TEST(FormatConverter, SilenceCountsDownItsFrames) {
    FormatConverter converter(24000, 1, 48000);
    std::uint64_t remaining = 5000;
    std::vector<float> buffer(20000, 1.0f);
    std::uint64_t produced = 0;
    Converted c;
    do {
        // Lowers remaining by the input frames it has used, while c.frames counts output frames at
        // the new rate.
        c = converter.ConvertSilence(remaining, buffer.data(), 20000);
        produced += c.frames;
    } while (c.status == ReadStatus::Delivered);
    EXPECT_EQ(c.status, ReadStatus::Finished);
    EXPECT_EQ(remaining, 0u);
    // The resampler may still hold frames after the last input, and they belong to the total: 5000
    // frames at 24000 Hz make 10000 at 48000 Hz.
    for (c = converter.Drain(buffer.data(), 20000); c.frames > 0; c = converter.Drain(buffer.data(), 20000))
        produced += c.frames;
    EXPECT_EQ(produced, 10000u);
}

TEST(FormatConverter, RefusesWhatTheResamplerCannotDo) {
    // Rows follow the constructor's order of input rate, channels and output rate. One asks for
    // three channels, the other for an input rate of zero, and both must throw from the
    // constructor.
    for (const std::array<std::uint32_t, 3>& c :
         {std::array<std::uint32_t, 3>{22050, 3, 48000}, std::array<std::uint32_t, 3>{0, 1, 48000}})
        EXPECT_EQ(Karnwick::Testing::ThrownMessage([&] { FormatConverter converter(c[0], c[1], c[2]); }),
                  "Cannot initialize audio part format conversion");
}

} // namespace
