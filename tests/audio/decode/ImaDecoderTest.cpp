/*
 * Tests decoding IMA ADPCM parts: the header rules, the frame arithmetic and the samples
 * themselves. WriteImaPart turns an ImaPart description into bytes, ParseHeader loads the starting
 * predictor and step index from them, and DecodeByte then advances that state one byte at a time.
 * Because every sample depends on the state left by the one before, bytes must be decoded in order
 * from the first one after the raw frames.
 */
#include "audio/decode/ImaDecoder.h"

#include "support/ImaPartWriter.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

using Engine::Audio::Decode::ImaDecoder;
using Karnwick::Testing::EncodeIma;
using Karnwick::Testing::ImaPart;
using Karnwick::Testing::WriteImaPart;

namespace {

TEST(ImaDecoder, DecodesTheHighNibbleFirstAndAdaptsTheStep) {
    ImaDecoder mono;
    // Nibble 8 at step 7 changes the predictor by 7 / 8, which truncates to 0, and the step index
    // stays clamped at 0. Nibble F then subtracts 15 * 7 / 8 = 13 and raises the index by 8.
    // Taking the low nibble first would give -13 as the first sample.
    const std::array<std::int16_t, 2> samples = mono.DecodeByte(0x8F);
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[1], -13);
    EXPECT_EQ(mono.stepIndex[0], 8);
    EXPECT_EQ(mono.predictor[0], -13);

    // In stereo the low nibble is the other channel's, from its own state.
    ImaDecoder stereo;
    stereo.stereo = true;
    stereo.predictor = {32760, -100};
    stereo.stepIndex = {88, 0};
    // Nibble 7 at the largest step would add far more than the 7 left below 32767, so the
    // predictor stops there and the index stays at 88. Nibble F takes 13 from -100 in the second
    // channel.
    const std::array<std::int16_t, 2> frame = stereo.DecodeByte(0x7F);
    EXPECT_EQ(frame[0], 32767) << "the predictor saturates";
    EXPECT_EQ(frame[1], -113);
    EXPECT_EQ(stereo.stepIndex[0], 88);
    EXPECT_EQ(stereo.stepIndex[1], 8);
}

// The channel count goes both into the written part and to the parser, change then alters the
// part, and valid says whether ParseHeader must accept the result.
struct ImaHeaderCase {
    const char* name;
    std::uint32_t channels;
    std::function<void(ImaPart&)> change;
    bool valid;
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const ImaHeaderCase& c, std::ostream* out) {
    *out << c.name;
}

class ImaHeaders : public ::testing::TestWithParam<ImaHeaderCase> {};

TEST_P(ImaHeaders, FollowTheFormatsRules) {
    ImaPart part;
    part.channels = GetParam().channels;
    part.predictor = {-1234, 567};
    part.stepIndex = {12, 34};
    // Runs after the defaults are set, so a case can override any of them. That is why the step
    // index is later compared with the part's own value and not with 12.
    GetParam().change(part);
    const std::vector<std::uint8_t> bytes = WriteImaPart(part);
    ImaDecoder state;
    // Differs from the predictors in the header, so a refused header that had still been partly
    // loaded would show.
    state.predictor = {1, 1};
    const ImaDecoder before = state;
    const bool parsed = state.ParseHeader(bytes.data(), bytes.size(), GetParam().channels);
    ASSERT_EQ(parsed, GetParam().valid);
    if (!parsed) {
        EXPECT_EQ(state.predictor, before.predictor) << "a refused header loads nothing";
        return;
    }
    EXPECT_EQ(state.predictor[0], -1234);
    EXPECT_EQ(state.stepIndex[0], part.stepIndex[0]);
    EXPECT_EQ(state.stereo, part.channels == 2);
    if (part.channels == 2)
        EXPECT_EQ(state.predictor[1], 567);
}

const auto KeepIma = [](ImaPart&) {};

// 88 is the highest step index accepted. The second index counts only in stereo, and a final
// sample is accepted only in mono. The last argument names each test after its case, so the names
// must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tables, ImaHeaders,
    ::testing::Values(
        ImaHeaderCase{"Mono", 1, KeepIma, true}, ImaHeaderCase{"Stereo", 2, KeepIma, true},
        ImaHeaderCase{"WrongTag", 1, [](ImaPart& p) { p.tag = 4; }, false},
        ImaHeaderCase{"StereoByteInMono", 1, [](ImaPart& p) { p.stereoByte = 1; }, false},
        ImaHeaderCase{"MonoByteInStereo", 2, [](ImaPart& p) { p.stereoByte = 0; }, false},
        ImaHeaderCase{"FirstIndex89", 1, [](ImaPart& p) { p.stepIndex[0] = 89; }, false},
        ImaHeaderCase{"FirstIndex88", 1, [](ImaPart& p) { p.stepIndex[0] = 88; }, true},
        ImaHeaderCase{"SecondIndex89InMono", 1, [](ImaPart& p) { p.stepIndex[1] = 89; }, true},
        ImaHeaderCase{"SecondIndex89InStereo", 2, [](ImaPart& p) { p.stepIndex[1] = 89; }, false},
        ImaHeaderCase{"FinalSampleInMono", 1, [](ImaPart& p) { p.finalSampleFlag = 1; }, true},
        ImaHeaderCase{"FinalSampleInStereo", 2, [](ImaPart& p) { p.finalSampleFlag = 1; }, false},
        ImaHeaderCase{"ThreeChannels", 3, KeepIma, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImaDecoder, RefusesAHeaderCutShort) {
    const std::vector<std::uint8_t> bytes = WriteImaPart(ImaPart{});
    ImaDecoder state;
    // One byte short of a header is refused, and so is a null pointer even when the size given is
    // large enough.
    EXPECT_FALSE(state.ParseHeader(bytes.data(), ImaDecoder::HeaderSize - 1, 1));
    EXPECT_FALSE(state.ParseHeader(nullptr, bytes.size(), 1));
}

TEST(ImaDecoder, AMonoPartWithTheFinalSampleHasOneMoreFrame) {
    ImaPart part;
    part.finalSampleFlag = 1;
    part.finalSample = -4321;
    part.data.assign(7, 0x11);
    const std::vector<std::uint8_t> bytes = WriteImaPart(part);
    ImaDecoder state;
    ASSERT_TRUE(state.ParseHeader(bytes.data(), bytes.size(), 1));
    EXPECT_TRUE(state.finalSampleFlag);
    EXPECT_EQ(state.finalSample, -4321);
    // Ten raw frames, two for each of the seven data bytes, and the final sample make 25. Without
    // the flag it is 24.
    EXPECT_EQ(ImaDecoder::FrameCount(bytes.size(), 1, state.finalSampleFlag), 10u + 2u * 7u + 1u);
    EXPECT_EQ(ImaDecoder::FrameCount(bytes.size(), 1, false), 10u + 2u * 7u);
    // In mono the first 48 bytes hold the header and the raw frames 0 to 9. After them each byte
    // holds two frames, so frames 10 and 11 share byte 48 and frame 12 starts byte 49.
    EXPECT_EQ(ImaDecoder::FrameByte(10, 1), 48u);
    EXPECT_EQ(ImaDecoder::FrameByte(11, 1), 48u);
    EXPECT_EQ(ImaDecoder::FrameByte(12, 1), 49u);
    // In stereo one byte holds one frame for both channels, so frame 10 is at byte 68 and frame 11
    // at 69.
    EXPECT_EQ(ImaDecoder::FrameByte(11, 2), 68u + 1u);
    EXPECT_EQ(ImaDecoder::FrameCount(47, 1, false), 0u) << "too small for the raw frames";
}

// The reference encoder's reconstruction is what the decoder must give, down to the sample, in both
// channel layouts and through saturation.
TEST(ImaDecoder, DecodesWhatTheReferenceEncoderReconstructs) {
    for (const std::uint32_t channels : {1u, 2u}) {
        std::vector<std::int16_t> samples;
        const std::vector<float> tone = Karnwick::Testing::Sine(2000, 22050.0, 440.0, 1.0);
        const std::vector<float> noise = Karnwick::Testing::Noise(2000, 9, 0.3);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            samples.push_back(static_cast<std::int16_t>(tone[i] * 32767.0f));
            if (channels == 2)
                samples.push_back(static_cast<std::int16_t>(noise[i] * 32767.0f));
        }
        // The starting predictors and step indexes must be the same as those put in the header
        // below, or the decoder would start from another state and differ from the reconstruction.
        const auto encoded = EncodeIma(samples, channels, {100, -100}, {20, 3});
        ImaPart part;
        part.channels = channels;
        part.predictor = {100, -100};
        part.stepIndex = {20, 3};
        part.data = encoded.data;
        const std::vector<std::uint8_t> bytes = WriteImaPart(part);
        ImaDecoder state;
        ASSERT_TRUE(state.ParseHeader(bytes.data(), bytes.size(), channels));
        std::vector<std::int16_t> decoded;
        // Starts at the byte of frame 10, the first one coded in nibbles, and so skips the header
        // and the raw frames.
        for (std::uint64_t b = ImaDecoder::FrameByte(10, channels); b < bytes.size(); ++b) {
            const auto pair = state.DecodeByte(bytes[b]);
            // The pair is two successive frames in mono and the two channels of one frame in
            // stereo. Appending it in order matches the interleaved reconstruction either way.
            decoded.insert(decoded.end(), pair.begin(), pair.end());
        }
        EXPECT_EQ(decoded, encoded.reconstruction) << channels << " channels";
        // And the reconstruction follows the tone of channel 0 closely.
        double error = 0;
        // Stepping by the channel count picks channel 0 alone, so the sum is divided by the number
        // of frames. The mean error must stay below 1000, about 3 percent of full scale.
        for (std::size_t i = 0; i < samples.size(); i += channels)
            error += std::abs(static_cast<double>(samples[i]) - decoded[i]);
        EXPECT_LT(error / static_cast<double>(tone.size()), 1000.0);
    }
}

} // namespace
