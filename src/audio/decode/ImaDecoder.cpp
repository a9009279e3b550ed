/*
 * Decodes 4-bit IMA codes into 16-bit samples, with a predictor and a step index per channel that
 * each code updates. ParseHeader sets this state, and DecodeByte or DecodeBytes carry it on, so
 * data bytes must be given in order and without gaps. FrameCount and FrameByte are plain
 * arithmetic on the part's layout and use no decoder state.
 */
#include "audio/decode/ImaDecoder.h"

#include "core/LittleEndian.h"

#include <algorithm>

namespace Engine::Audio::Decode {

namespace {

constexpr std::array<std::int32_t, 89> ImaSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the low three bits of a code: small codes shrink the step slowly, large ones raise it
// fast.
constexpr std::array<std::int32_t, 8> ImaIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8};

std::int16_t DecodeImaNibble(std::uint8_t nibble, std::int32_t& predictor, std::int32_t& index) {
    // Multiplies first and truncates once. Code 7 at index 0 gives 15 x 7 >> 3 = 13, where adding
    // separately shifted steps would give 11, so the two forms are not interchangeable.
    const std::int32_t diff = ((nibble & 7) * 2 + 1) * ImaSteps[static_cast<std::size_t>(index)] >> 3;
    predictor = std::clamp((nibble & 8) ? predictor - diff : predictor + diff, -32768, 32767);
    // The step for this code was already taken with the old index. The clamp keeps the next table
    // lookup in range.
    index = std::clamp(index + ImaIndexSteps[nibble & 7], 0, 88);
    return static_cast<std::int16_t>(predictor);
}

} // namespace

bool ImaDecoder::ParseHeader(const std::uint8_t* header, std::size_t length, std::uint32_t channels) {
    if (!header || length < HeaderSize || (channels != 1 && channels != 2))
        return false;
    const bool twoChannels = channels == 2;
    // An index above 88 would read past the step table. All checks come before the first
    // assignment, which leaves the state untouched on failure.
    if (header[0] != 5 || header[12] != (twoChannels ? 1 : 0) || header[18] > 88)
        return false;
    // The second channel's index matters only in stereo, and a final sample is accepted only in
    // mono.
    if (twoChannels && (header[22] > 88 || header[24] == 1))
        return false;
    predictor = {static_cast<std::int16_t>(LoadU16(header + 16)),
                 static_cast<std::int16_t>(LoadU16(header + 20))};
    stepIndex = {header[18], header[22]};
    stereo = twoChannels;
    finalSampleFlag = header[24] == 1;
    finalSample = static_cast<std::int16_t>(LoadU16(header + 26));
    return true;
}

std::array<std::int16_t, 2> ImaDecoder::DecodeByte(std::uint8_t byte) {
    const std::int16_t first =
        DecodeImaNibble(static_cast<std::uint8_t>(byte >> 4), predictor[0], stepIndex[0]);
    // In mono both nibbles continue the same state, high one first. From a zero state, byte 0x70
    // gives 13 and moves the index to 8, then code 0 adds 16 >> 3 = 2 and gives 15.
    const std::size_t second = stereo ? 1 : 0;
    return {first,
            DecodeImaNibble(static_cast<std::uint8_t>(byte & 15), predictor[second], stepIndex[second])};
}

void ImaDecoder::DecodeBytes(const std::uint8_t* bytes, std::size_t count, std::int16_t* out) {
    std::int32_t predictor0 = predictor[0];
    std::int32_t index0 = stepIndex[0];
    if (stereo) {
        std::int32_t predictor1 = predictor[1];
        std::int32_t index1 = stepIndex[1];
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = DecodeImaNibble(static_cast<std::uint8_t>(bytes[i] >> 4), predictor0, index0);
            out[2 * i + 1] = DecodeImaNibble(static_cast<std::uint8_t>(bytes[i] & 15), predictor1, index1);
        }
        predictor[1] = predictor1;
        stepIndex[1] = index1;
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = DecodeImaNibble(static_cast<std::uint8_t>(bytes[i] >> 4), predictor0, index0);
            out[2 * i + 1] = DecodeImaNibble(static_cast<std::uint8_t>(bytes[i] & 15), predictor0, index0);
        }
    }
    // The loops work on local copies; storing them back lets the next call continue from here.
    predictor[0] = predictor0;
    stepIndex[0] = index0;
}

std::uint64_t ImaDecoder::FrameCount(std::uint64_t size, std::uint32_t channels, bool finalSampleFlag) {
    const std::uint64_t start = HeaderSize + 2ull * RawFrames * channels;
    if (channels == 0 || size < start)
        return 0;
    // Each data byte holds two samples. A mono part of 148 bytes has 100 after its first 48, so
    // 200 + 10 frames; a stereo part of 168 has 100 after 68, so 110.
    return (size - start) * 2 / channels + RawFrames + (finalSampleFlag ? 1 : 0);
}

std::uint64_t ImaDecoder::FrameByte(std::uint64_t frame, std::uint32_t channels) {
    // Mono frame 13 is in byte 48 + 3 / 2 = 49, stereo frame 13 in byte 68 + 3 = 71. A frame below
    // 10 would wrap the unsigned difference.
    return HeaderSize + 2ull * RawFrames * channels + (frame - RawFrames) * channels / 2;
}

} // namespace Engine::Audio::Decode
