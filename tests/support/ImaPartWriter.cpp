/*
 * Encodes 16-bit samples to IMA ADPCM nibbles and lays out the bytes of a part. The encoder steps
 * its state as a decoder would and keeps each resulting sample. Its bytes go into an ImaPart,
 * whose header must carry the same starting predictors and step indexes for the two to agree.
 */
#include "support/ImaPartWriter.h"

#include "support/ByteWriter.h"

#include <algorithm>
#include <cstdlib>

namespace Karnwick::Testing {

namespace {

// The reference encoder's own tables, kept apart from the decoder's so that a slip in one shows.
constexpr std::array<int, 89> ReferenceSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> ReferenceIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8};

// The index must be 0 to 88 on entry, as it is clamped only after use. Sample 10 with predictor 0
// and index 0 has step 7 and magnitude 40 / 7 = 5; the predictor becomes 77 >> 3 = 9, the index 4
// and the nibble 5 (13 for sample -10).
std::uint8_t EncodeNibble(int sample, int& predictor, int& index, std::int16_t& reconstructed) {
    const int step = ReferenceSteps[static_cast<std::size_t>(index)];
    const int difference = sample - predictor;
    const int magnitude = std::min(7, std::abs(difference) * 4 / step);
    // The whole product is shifted once; adding up separately shifted parts of the step can give
    // less (8, not 9, for step 7 and magnitude 5).
    const int delta = (magnitude * 2 + 1) * step >> 3;
    predictor = std::clamp(difference < 0 ? predictor - delta : predictor + delta, -32768, 32767);
    index = std::clamp(index + ReferenceIndexSteps[static_cast<std::size_t>(magnitude)], 0, 88);
    reconstructed = static_cast<std::int16_t>(predictor);
    return static_cast<std::uint8_t>((difference < 0 ? 8 : 0) | magnitude);
}

} // namespace

ImaEncoding EncodeIma(std::span<const std::int16_t> samples, std::uint32_t channels,
                      std::array<std::int16_t, 2> predictor, std::array<std::uint8_t, 2> stepIndex) {
    ImaEncoding encoding;
    std::array<int, 2> state{predictor[0], predictor[1]};
    std::array<int, 2> index{stepIndex[0], stepIndex[1]};
    // Each pair of samples makes one byte, so an odd last sample is dropped: 5 samples give 2
    // bytes and 4 reconstructed values.
    encoding.reconstruction.resize(samples.size() / 2 * 2);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        // In stereo the low nibble runs on the second channel's own state; in mono it continues
        // from the high nibble's.
        const std::size_t second = channels == 2 ? 1 : 0;
        const std::uint8_t high = EncodeNibble(samples[i], state[0], index[0], encoding.reconstruction[i]);
        const std::uint8_t low =
            EncodeNibble(samples[i + 1], state[second], index[second], encoding.reconstruction[i + 1]);
        encoding.data.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return encoding;
}

std::vector<std::uint8_t> WriteImaPart(const ImaPart& part) {
    ByteWriter out;
    out.U8(part.tag).Fill(11);
    out.U8(part.stereoByte != 0xFF ? part.stereoByte : (part.channels == 2 ? 1 : 0)).Fill(3);
    out.I16(part.predictor[0]).U8(part.stepIndex[0]).U8(0);
    out.I16(part.predictor[1]).U8(part.stepIndex[1]).U8(0);
    out.U8(part.finalSampleFlag).U8(0).I16(part.finalSample);
    // The part holds 10 samples per channel: missing ones are written as zero, surplus ones left
    // out.
    for (std::size_t i = 0; i < 10u * part.channels; ++i)
        out.I16(i < part.rawFrames.size() ? part.rawFrames[i] : 0);
    out.Bytes(part.data);
    return out.Take();
}

} // namespace Karnwick::Testing
